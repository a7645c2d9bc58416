/*
 * Implements the non-template half of the script binding: value conversions, registration of
 * classes, records and members, string lists, and the process-wide lists of extensions and run
 * handlers. A binding that does not fit its Pascal header throws std::logic_error during
 * registration, while trouble inside a call is raised as a script error through HostCall. String
 * lists go through the members PrepareStringLists stores in gLists, so it has to run before a list
 * is converted.
 */
#include "libs/generation/MlrScriptApiBinder.h"
#include "libs/generation/MlrScriptApi.h"

#include <algorithm>

#include "libs/content/TMlrTopicsContent.h"
#include "libs/common/MlrDayCount.h"
#include "libs/generation/TMlrGeneratorBase.h"

#include <QRegularExpression>
#include <cmath>
#include <stdexcept>

namespace mlr::scriptapi {

// Must not return: Self<C> calls this when it has no object and would otherwise hand a null
// pointer to the bound method.
void RaiseNotAvailable(HostCall& c)
{
    const QString name = c.selfClass() ? c.selfClass()->name : QStringLiteral("The object");
    c.raise(QStringLiteral("Exception"), QStringLiteral("%1 is not available: the program has no such object now").arg(name));
}

QDateTime Conv<QDateTime>::from(HostCall&, const Value& v)
{
    return mlr::DaysToDateTime(v.d);
}

Value Conv<QDateTime>::to(HostCall&, const QDateTime& x)
{
    // An invalid date-time becomes 0.0, which a script can't tell from midnight of 1899-12-30.
    return Value::fromReal(x.isValid() ? mlr::DateTimeToDays(x) : 0.0);
}

Value Conv<QVariant>::to(HostCall&, const QVariant& x)
{
    if (!x.isValid())
        return Value();
    switch (x.typeId()) {
    case QMetaType::Bool:
        return Value::fromBool(x.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return Value::fromInt(x.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Value::fromReal(x.toDouble());
    default:
        return Value::fromStr(x.toString());
    }
}

QByteArray Conv<QByteArray>::from(HostCall& c, const Value& v)
{
    QByteArray bytes;
    bytes.reserve(v.s.size());
    for (QChar ch : v.s) {
        // One character must give one byte. 'é' is #233 and passes as 0xE9, while '€' is #8364 and
        // raises; the cast below would otherwise keep just its low byte, 0xAC.
        if (ch.unicode() > 0xFF)
            c.raise(QStringLiteral("EConvertError"),
                    QStringLiteral("A content is a string of bytes: character #%1 is not a byte").arg(ch.unicode()));
        bytes.append(char(ch.unicode()));
    }
    return bytes;
}

Value Conv<QByteArray>::to(HostCall&, const QByteArray& x)
{
    // Latin-1 maps a byte to the character of the same number, so 0xC3 becomes #195 and from()
    // gets the same byte back.
    return Value::fromStr(QString::fromLatin1(x));
}

Value Conv<TMlrTopicContent>::to(HostCall& c, const TMlrTopicContent& x)
{
    if (x.State == TMlrContentState::ReadFailed)
        c.raise(QStringLiteral("Exception"), QStringLiteral("The content could not be read from the project"));
    return Value::fromStr(QString::fromLatin1(x.Content));
}

void RegisterRecordDeclaration(Library& lib, const char* declaration, size_t fieldCount)
{
    const QString text = QString::fromLatin1(declaration);
    lib.registerTypes(text);
    const QString name = text.section(QLatin1Char('='), 0, 0).trimmed();
    script::Type* t = lib.findType(name);
    // Only the number of fields is compared. RecordConv fills fields by position, so their order
    // and types have to be kept in step by hand.
    if (!t || t->kind != script::TK::Record || t->fields.size() != fieldCount)
        throw std::logic_error(QStringLiteral("The record %1 and its binding differ").arg(name).toStdString());
}

bool GenerationRuns()
{
    return TMlrGeneratorBase::CurrentGenerator() != nullptr;
}

void RaiseNotDuringGeneration(HostCall& c, const char* method)
{
    c.raise(QStringLiteral("Exception"), QStringLiteral("%1 is not allowed while a generation runs").arg(QLatin1String(method)));
}

// Keeps the arity of the wrapped binding, so RegisterMembers can still check it against the
// header. The lambda stores the bare method pointer, which must outlive the binding, as a string
// literal does.
Binding NotDuringGeneration(const char* method, Binding b)
{
    HostFn fn = std::move(b.fn);
    return Binding(
        [method, fn](HostCall& c) {
            if (GenerationRuns())
                RaiseNotDuringGeneration(c, method);
            fn(c);
        },
        b.arity);
}

namespace {

// The lower-case name a member header declares.
QString HeaderName(const QString& header)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:class\\s+)?(?:function|procedure|constructor|destructor|property)\\s+([A-Za-z_][A-Za-z0-9_]*)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(header);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

} // namespace

void RegisterMembers(Library& lib, ClassInfo* cls, std::initializer_list<Member> members)
{
    for (const Member& m : members) {
        const QString header = QString::fromLatin1(m.header);
        const QString name = HeaderName(header);
        if (header.trimmed().startsWith(QLatin1String("property"), Qt::CaseInsensitive)) {
            lib.registerProperty(cls, header, m.fn.fn, m.setter.fn);
            const auto p = cls->findProperty(name);
            // The getter takes the index parameters: arity 0 fits "property X: T", arity 1 a
            // property with one index. The setter's arity is not compared.
            const bool fits = p && (m.fn.arity < 0 || int(p->indexParams.size()) == m.fn.arity);
            if (!fits)
                throw std::logic_error(("The binding of " + header + " does not fit its header").toStdString());
            continue;
        }
        lib.registerMethod(cls, header, m.fn.fn);
        bool fits = m.fn.arity < 0;
        // Overloads share a name, so it is enough that one of them has as many parameters as the
        // binding reads. A binding of arity -1 has passed already.
        if (const auto* list = cls->findMethods(name))
            for (const auto& hm : *list)
                fits = fits || int(hm->sig->params.size()) == m.fn.arity;
        if (!fits)
            throw std::logic_error(("The binding of " + header + " does not fit its header").toStdString());
    }
}

ClassInfo* RegisterBaseClass(Library& lib, const char* className, const char* parentName)
{
    ClassInfo* cls = lib.registerClass(QString::fromLatin1(className), QString::fromLatin1(parentName));
    lib.registerMethod(cls, QStringLiteral("constructor Create;"), [](HostCall& c) {
        c.raise(QStringLiteral("Exception"),
                QStringLiteral("%1 can't be created by a script: use the program's objects").arg(c.selfClass() ? c.selfClass()->name : QString()));
    });
    return cls;
}

// ---- string lists ---------------------------------------------------------------------------

namespace {

struct StringListMembers {
    ClassInfo* cls = nullptr;
    std::shared_ptr<script::HostMethod> create, add, clear;
    std::shared_ptr<script::HostProperty> count, strings;
};
StringListMembers gLists;

std::shared_ptr<script::HostMethod> FindMethod(ClassInfo* cls, const char* name, size_t params, bool constructor)
{
    if (const auto* list = cls->findMethods(QString::fromLatin1(name)))
        for (const auto& m : *list)
            if (m->sig->params.size() == params && m->isConstructor == constructor)
                return m;
    return nullptr;
}

// Calls a script member from C++ on the machine of the running call. self must hold an Instance,
// since its class is read without a null check; the callers return early on nil or create the
// object first.
Value CallMember(HostCall& c, const HostFn& fn, const std::vector<script::Param>& params, Value& self, std::vector<Value> args)
{
    Value result;
    HostCall call(c.machine(), args.data(), int(args.size()), &params, &self, result,
                  static_cast<script::Instance*>(self.o.get())->cls);
    fn(call);
    return result;
}

} // namespace

void PrepareStringLists(Library& lib)
{
    ClassInfo* cls = lib.findClass(QStringLiteral("TStringList"));
    if (!cls)
        throw std::logic_error("The script API needs the run-time library's TStringList");
    StringListMembers m;
    m.cls = cls;
    m.create = FindMethod(cls, "create", 0, true);
    m.add = FindMethod(cls, "add", 1, false);
    m.clear = FindMethod(cls, "clear", 0, false);
    m.count = cls->findProperty(QStringLiteral("count"));
    m.strings = cls->findProperty(QStringLiteral("strings"));
    if (!m.create || !m.add || !m.clear || !m.count || !m.count->getter || !m.strings || !m.strings->getter)
        throw std::logic_error("The run-time library's TStringList lacks Create, Add, Clear, Count or Strings");
    gLists = m;
}

Value NewStringList(HostCall& c, const QStringList& items)
{
    Value list;
    list.k = script::VK::Object;
    // Climbs from TStringList through its ancestors to the first factory that yields an object,
    // but passes TStringList as the class to make. Without one, a plain Instance is used.
    for (ClassInfo* k = gLists.cls; k && !list.o; k = k->parent)
        if (k->factory)
            list.o = k->factory(gLists.cls);
    if (!list.o)
        list.o = script::Ref<script::Obj>(new script::Instance(gLists.cls));
    CallMember(c, gLists.create->fn, gLists.create->sig->params, list, {});
    for (const QString& s : items)
        CallMember(c, gLists.add->fn, gLists.add->sig->params, list, {Value::fromStr(s)});
    // The kind is Object just for the member calls above; ReadStringList and WriteStringList look
    // at o, not at k.
    list.k = script::VK::Empty;
    return list;
}

QStringList ReadStringList(HostCall& c, const Value& list)
{
    QStringList items;
    if (!list.o)
        return items;
    Value self = list;
    const int n = int(CallMember(c, gLists.count->getter, gLists.count->indexParams, self, {}).i);
    items.reserve(n);
    for (int i = 0; i < n; ++i)
        items << CallMember(c, gLists.strings->getter, gLists.strings->indexParams, self, {Value::fromInt(i)}).s;
    return items;
}

// Clear comes first, so writing a, b over x, y, z leaves just a, b. ArgOf calls this after the C++
// method returns; if that method throws, the script's list keeps its old items.
void WriteStringList(HostCall& c, const Value& list, const QStringList& items)
{
    if (!list.o)
        return;
    Value self = list;
    CallMember(c, gLists.clear->fn, gLists.clear->sig->params, self, {});
    for (const QString& s : items)
        CallMember(c, gLists.add->fn, gLists.add->sig->params, self, {Value::fromStr(s)});
}

// ---- extensions and run handlers -------------------------------------------------------------

namespace {

struct Extensions {
    std::vector<void (*)(Library&)> registrations;
    Library* registered = nullptr; // the library they went into, once they did
    std::vector<TScriptRunHandlers> runHandlers;
};
Extensions& TheExtensions()
{
    // Built on first use, so adding an extension from a static initializer does not depend on
    // initialization order.
    static Extensions e;
    return e;
}

} // namespace

// An extension added before RegisterScriptApiExtensions waits in the list; one added later is
// registered at once in the remembered library, which must therefore still exist. Adding the same
// function again does nothing.
void AddScriptApiExtension(void (*aRegister)(Library& lib))
{
    Extensions& e = TheExtensions();
    if (std::find(e.registrations.begin(), e.registrations.end(), aRegister) != e.registrations.end())
        return;
    e.registrations.push_back(aRegister);
    if (e.registered)
        aRegister(*e.registered);
}

void RegisterScriptApiExtensions(Library& lib)
{
    Extensions& e = TheExtensions();
    e.registered = &lib;
    for (auto* r : e.registrations)
        r(lib);
}

// Unlike extensions, handlers are not compared, so a set added twice is called twice.
void AddScriptRunHandlers(TScriptRunHandlers aHandlers) { TheExtensions().runHandlers.push_back(std::move(aHandlers)); }

// Handlers run in the order they were added, both here and at the end of a run; either callback
// may be empty.
void NotifyScriptRunStarted()
{
    for (const TScriptRunHandlers& h : TheExtensions().runHandlers)
        if (h.started)
            h.started();
}

void NotifyScriptRunEnded()
{
    for (const TScriptRunHandlers& h : TheExtensions().runHandlers)
        if (h.ended)
            h.ended();
}

} // namespace mlr::scriptapi
