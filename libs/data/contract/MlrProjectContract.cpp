/*
 * Translates between typed C++ calls and rpc messages, for both ends of the connection. A proxy
 * method packs its arguments into named fields, sends them through the client and converts the
 * field "Result" of the answer; the matching invoker operation reads the same names, calls the
 * implementation and adds "Result". The two halves are tied together only by these strings and
 * value types, so a change to an operation has to be made in both. The structures convert
 * themselves with ToValue and FromValue, the exception registry turns an exception's name back
 * into a C++ type, and the data update event has its own pair of functions.
 */
#include "libs/data/contract/MlrProjectContract.h"

namespace mlr::contract {

using rpc::Field;
using rpc::Message;
using rpc::Value;

namespace {

// Name of the field that holds an operation's return value: the invokers add it and the proxies
// read it.
const QString kResult = QStringLiteral("Result");

// Texts travel in two forms. Str is used for project names, item and topic ids, table names and
// similar texts of the project service.
Value Str(const QString& s) { return Value::WideString(s); }
// The UTF-8 form is used for the login parameters and for SessionID and UserID in UserInfo;
// switching a field to the other helper changes its type in the message.
Value Utf8(const QString& s) { return Value::Utf8String(s.toUtf8()); }
Value Bool(bool b) { return Value::Boolean(b); }
Value Bin(const QByteArray& b) { return Value::Binary(b); }

template <typename E>
void RegisterPlain(rpc::ExceptionRegistry& r, const QString& name)
{
    // The lambda captures nothing, because the exception type is fixed by the template argument.
    // Only the message text is carried over, so E must be constructible from it alone; an
    // exception with further fields needs its own lambda, as EMlrProjectIsTooOldException has
    // below.
    r.Register(name, [](const Message& m) { throw E(m.exceptionMessage); });
}

} // namespace

// --- exceptions -------------------------------------------------------------------------

std::vector<Field> EMlrProjectIsTooOldException::RpcFields() const
{
    // The extra data sent along with the message text. ContractExceptions looks the value up under
    // this same name when it rebuilds the exception.
    return {{QStringLiteral("VersionToUseToMigrate"), Value::Integer(m_version)}};
}

// Maps the exception names found in messages to functions that throw the matching C++ type. A type
// that isn't entered here has no such function in this registry, so a new contract exception needs
// a line below, under the name the sender uses for it.
const rpc::ExceptionRegistry& ContractExceptions()
{
    // Built on the first call by the lambda that is invoked at once. The language runs this
    // initialisation once even when several threads arrive together, and the returned reference
    // stays valid until the program ends.
    static const rpc::ExceptionRegistry registry = [] {
        rpc::ExceptionRegistry r;
        RegisterPlain<EMlrServerException>(r, QStringLiteral("EMlrServerException"));
        RegisterPlain<EMlrProjectNeedsMigrationException>(r, QStringLiteral("EMlrProjectNeedsMigrationException"));
        RegisterPlain<EMlrProjectIsTooNewException>(r, QStringLiteral("EMlrProjectIsTooNewException"));
        r.Register(QStringLiteral("EMlrProjectIsTooOldException"), [](const Message& m) {
            // Find gives a null pointer when the field is absent; the version is then 0, and the
            // exception is still raised with its message.
            const Value* v = m.Find(QStringLiteral("VersionToUseToMigrate"));
            int version = 0;
            try {
                version = v ? v->AsInteger() : 0;
            } catch (const std::exception& e) {
                // A field that is present but can't be read as an integer is reported as a message
                // error that names the field and keeps the text of the cause, instead of letting
                // the bare conversion error through.
                throw rpc::ERpcMessageError(
                    QStringLiteral("Reading the field VersionToUseToMigrate of EMlrProjectIsTooOldException failed: %1: %2")
                        .arg(ExceptionClassName(e), ExceptionMessage(e)));
            }
            // Thrown after the try block, so that the handler above sees only failures of the
            // conversion and can't catch this exception itself.
            throw EMlrProjectIsTooOldException(m.exceptionMessage, version);
        });
        RegisterPlain<EMlrProjectIsLockedException>(r, QStringLiteral("EMlrProjectIsLockedException"));
        RegisterPlain<EMlrProjectFormatIsUnknownException>(r, QStringLiteral("EMlrProjectFormatIsUnknownException"));
        RegisterPlain<EMlrProjectFileDoesntExistException>(r, QStringLiteral("EMlrProjectFileDoesntExistException"));
        // Errors of the rpc layer itself are registered as well, so they too can be caught by
        // their own type and not just by their text.
        RegisterPlain<rpc::ESessionNotFound>(r, QStringLiteral("ESessionNotFound"));
        RegisterPlain<rpc::ERpcUnknownOperation>(r, QStringLiteral("ERpcUnknownOperation"));
        RegisterPlain<rpc::ERpcMessageError>(r, QStringLiteral("ERpcMessageError"));
        return r;
    }();
    return registry;
}

// --- structures -------------------------------------------------------------------------

Value SMlrProjectInfo::ToValue() const
{
    return Value::Struct(QStringLiteral("SMlrProjectInfo"), {{QStringLiteral("FileName"), Str(FileName)}});
}

SMlrProjectInfo SMlrProjectInfo::FromValue(const Value& v)
{
    SMlrProjectInfo p;
    // A missing or null FileName isn't an error: the field then keeps the value it has in a newly
    // constructed SMlrProjectInfo.
    if (const Value* f = v.FindField(QStringLiteral("FileName")); f && !f->IsNull())
        p.FileName = f->AsString();
    return p;
}

// The element type name given to the array is the same one that SMlrProjectInfo::ToValue gives to
// each struct in it; the two have to be changed together. An empty list becomes an array without
// items, not a null value.
Value ProjectInfoArrayToValue(const AMlrProjectInfo& items)
{
    std::vector<Value> v;
    v.reserve(items.size());
    for (const auto& i : items)
        v.push_back(i.ToValue());
    return Value::Array(QStringLiteral("SMlrProjectInfo"), std::move(v));
}

// Counterpart of ProjectInfoArrayToValue, keeping the order of the items. A null value is read as
// an empty list, so callers needn't tell the two apart.
AMlrProjectInfo ProjectInfoArrayFromValue(const Value& v)
{
    AMlrProjectInfo out;
    if (v.IsNull())
        return out;
    for (const Value& item : v.Items())
        out.push_back(SMlrProjectInfo::FromValue(item));
    return out;
}

// Attributes already holds rpc values, so they go into the array unconverted and each may have a
// type of its own; hence the element type "Variant". The field names must match those in
// FromValue, which finds the fields by name and not by position.
Value UserInfo::ToValue() const
{
    return Value::Struct(QStringLiteral("UserInfo"),
                         {{QStringLiteral("SessionID"), Utf8(SessionID)},
                          {QStringLiteral("UserID"), Utf8(UserID)},
                          {QStringLiteral("Privileges"), Value::StringArray(Privileges)},
                          {QStringLiteral("Attributes"), Value::Array(QStringLiteral("Variant"), Attributes)},
                          {QStringLiteral("UserData"), Bin(UserData)}});
}

// Accepts incomplete input: a null value gives a default UserInfo, and a field that is absent
// leaves its member at the default. The invoker for Login relies on ToValue and the proxy on this
// method, so both must know the same five fields.
UserInfo UserInfo::FromValue(const Value& v)
{
    UserInfo u;
    if (v.IsNull())
        return u;
    // Absent and null texts both become an empty string, so the two can't be told apart
    // afterwards.
    auto text = [&](const char* name) {
        const Value* f = v.FindField(QString::fromLatin1(name));
        return f && !f->IsNull() ? f->AsString() : QString();
    };
    u.SessionID = text("SessionID");
    u.UserID = text("UserID");
    if (const Value* f = v.FindField(QStringLiteral("Privileges")))
        u.Privileges = f->AsStringList();
    // Null is checked here because the items are taken straight from the value; the array is left
    // at its default in that case.
    if (const Value* f = v.FindField(QStringLiteral("Attributes")); f && !f->IsNull())
        u.Attributes = f->Items();
    if (const Value* f = v.FindField(QStringLiteral("UserData")))
        u.UserData = f->AsBinary();
    return u;
}

Value TableRequestInfo::ToValue() const
{
    return Value::Struct(QStringLiteral("TableRequestInfo"),
                         {{QStringLiteral("MaxRecords"), Value::Integer(MaxRecords)},
                          {QStringLiteral("IncludeSchema"), Bool(IncludeSchema)}});
}

TableRequestInfo TableRequestInfo::FromValue(const Value& v)
{
    TableRequestInfo t;
    // Both fields are optional: one that is missing keeps the default of TableRequestInfo, which
    // lets a sender leave out what it doesn't want to set.
    if (const Value* f = v.FindField(QStringLiteral("MaxRecords")))
        t.MaxRecords = f->AsInteger();
    if (const Value* f = v.FindField(QStringLiteral("IncludeSchema")))
        t.IncludeSchema = f->AsBool();
    return t;
}

// --- proxies ----------------------------------------------------------------------------

Message Tu_Svr_SvcMlr5_Proxy::Call(const QString& operation, std::vector<Field> params)
{
    // Every operation of this proxy passes through here, which keeps the service name in one
    // place. The parameters are moved on to the client, and the whole answer is returned so that
    // the caller can pick the fields it needs.
    return m_client.Call(SvcMlr5Name, operation, std::move(params));
}

QByteArray Tu_Svr_SvcMlr5_Proxy::GetData(const QStringList& aTableNameArray,
                                         const std::vector<TableRequestInfo>& aTableRequestInfoArray)
{
    // The two lists are sent as separate arrays, each in the order given. Their lengths aren't
    // compared here, so whatever links a table name to its request info is up to the caller and
    // the implementation.
    std::vector<Value> infos;
    for (const auto& i : aTableRequestInfoArray)
        infos.push_back(i.ToValue());
    // The answer is a temporary that lives until the end of the return statement, so the result is
    // converted into the returned value before the message goes away. The other one-statement
    // methods below depend on the same rule.
    return Call(QStringLiteral("GetData"),
                {{QStringLiteral("aTableNameArray"), Value::StringArray(aTableNameArray)},
                 {QStringLiteral("aTableRequestInfoArray"), Value::Array(QStringLiteral("TableRequestInfo"), std::move(infos))}})
        .Get(kResult).AsBinary();
}

QByteArray Tu_Svr_SvcMlr5_Proxy::UpdateData(const QByteArray& aDelta)
{
    // The bytes are passed through uninterpreted in both directions; neither the proxy nor the
    // invoker looks into the delta or the result.
    return Call(QStringLiteral("UpdateData"), {{QStringLiteral("aDelta"), Bin(aDelta)}}).Get(kResult).AsBinary();
}

void Tu_Svr_SvcMlr5_Proxy::_GenerateException()
{
    // The answer is dropped without reading "Result", because the invoker adds none for this
    // operation.
    Call(QStringLiteral("_GenerateException"));
}

bool Tu_Svr_SvcMlr5_Proxy::CloseProject()
{
    return Call(QStringLiteral("CloseProject")).Get(kResult).AsBool();
}

bool Tu_Svr_SvcMlr5_Proxy::CopyProject(const QString& aNewProjectName, bool OpenNewOne)
{
    // Fields are matched by name, so the order of the two parameters in the list carries no
    // meaning, but their spelling has to agree with the invoker's.
    return Call(QStringLiteral("CopyProject"),
                {{QStringLiteral("aNewProjectName"), Str(aNewProjectName)}, {QStringLiteral("OpenNewOne"), Bool(OpenNewOne)}})
        .Get(kResult).AsBool();
}

bool Tu_Svr_SvcMlr5_Proxy::DeleteLibraryItemContent(const QString& anItemId)
{
    return Call(QStringLiteral("DeleteLibraryItemContent"), {{QStringLiteral("anItemId"), Str(anItemId)}}).Get(kResult).AsBool();
}

bool Tu_Svr_SvcMlr5_Proxy::DeleteProject(const QString& aProjectName)
{
    return Call(QStringLiteral("DeleteProject"), {{QStringLiteral("aProjectName"), Str(aProjectName)}}).Get(kResult).AsBool();
}

QDateTime Tu_Svr_SvcMlr5_Proxy::GetDateTime()
{
    return Call(QStringLiteral("GetDateTime")).Get(kResult).AsDateTime();
}

QString Tu_Svr_SvcMlr5_Proxy::GetDbVersion()
{
    return Call(QStringLiteral("GetDbVersion")).Get(kResult).AsString();
}

QByteArray Tu_Svr_SvcMlr5_Proxy::GetLibraryItemContent(const QString& anItemId)
{
    return Call(QStringLiteral("GetLibraryItemContent"), {{QStringLiteral("anItemId"), Str(anItemId)}}).Get(kResult).AsBinary();
}

QString Tu_Svr_SvcMlr5_Proxy::GetLibraryItemContentChecksum(const QString& anItemId)
{
    return Call(QStringLiteral("GetLibraryItemContentChecksum"), {{QStringLiteral("anItemId"), Str(anItemId)}})
        .Get(kResult).AsString();
}

QStringList Tu_Svr_SvcMlr5_Proxy::GetLibraryItemsWithSameContent(const QString& anItemId,
                                                                  const QStringList& anExclustionList)
{
    return Call(QStringLiteral("GetLibraryItemsWithSameContent"),
                {{QStringLiteral("anItemId"), Str(anItemId)},
                 {QStringLiteral("anExclustionList"), Value::StringArray(anExclustionList)}})
        .Get(kResult).AsStringList();
}

qint64 Tu_Svr_SvcMlr5_Proxy::GetMemoryUsed_FastMM()
{
    // Sent as a 64-bit value, as the invoker writes it with Value::Int64; the narrower Integer
    // type would cut off counts from 2 GB upwards.
    return Call(QStringLiteral("GetMemoryUsed_FastMM")).Get(kResult).AsInt64();
}

qint64 Tu_Svr_SvcMlr5_Proxy::GetMemoryUsed_PageFile()
{
    return Call(QStringLiteral("GetMemoryUsed_PageFile")).Get(kResult).AsInt64();
}

QByteArray Tu_Svr_SvcMlr5_Proxy::GetTopicContent(const QString& aTopicId)
{
    return Call(QStringLiteral("GetTopicContent"), {{QStringLiteral("aTopicId"), Str(aTopicId)}}).Get(kResult).AsBinary();
}

AMlrProjectInfo Tu_Svr_SvcMlr5_Proxy::ListProjects()
{
    // Goes through ProjectInfoArrayFromValue, so a null result arrives as an empty list.
    return ProjectInfoArrayFromValue(Call(QStringLiteral("ListProjects")).Get(kResult));
}

QStringList Tu_Svr_SvcMlr5_Proxy::MigrateDirectory(const QString& aDirectory)
{
    return Call(QStringLiteral("MigrateDirectory"), {{QStringLiteral("aDirectory"), Str(aDirectory)}}).Get(kResult).AsStringList();
}

bool Tu_Svr_SvcMlr5_Proxy::MoveProject(const QString& aNewProjectName)
{
    return Call(QStringLiteral("MoveProject"), {{QStringLiteral("aNewProjectName"), Str(aNewProjectName)}}).Get(kResult).AsBool();
}

QString Tu_Svr_SvcMlr5_Proxy::NewProject(const QString& aProjectName)
{
    return Call(QStringLiteral("NewProject"), {{QStringLiteral("aProjectName"), Str(aProjectName)}}).Get(kResult).AsString();
}

QString Tu_Svr_SvcMlr5_Proxy::OpenProject(const QString& aProjectName, bool doApplyMigration)
{
    // The result is a text and not a flag as with CloseProject or CopyProject; the invoker stores
    // it with Str.
    return Call(QStringLiteral("OpenProject"),
                {{QStringLiteral("aProjectName"), Str(aProjectName)}, {QStringLiteral("doApplyMigration"), Bool(doApplyMigration)}})
        .Get(kResult).AsString();
}

bool Tu_Svr_SvcMlr5_Proxy::SetLibraryItemContent(const QString& anItemId, const QByteArray& anItemContent)
{
    return Call(QStringLiteral("SetLibraryItemContent"),
                {{QStringLiteral("anItemId"), Str(anItemId)}, {QStringLiteral("anItemContent"), Bin(anItemContent)}})
        .Get(kResult).AsBool();
}

bool Tu_Svr_SvcMlr5_Proxy::SetTopicContent(const QString& aTopicId, const QByteArray& aTopicContent)
{
    return Call(QStringLiteral("SetTopicContent"),
                {{QStringLiteral("aTopicId"), Str(aTopicId)}, {QStringLiteral("aTopicContent"), Bin(aTopicContent)}})
        .Get(kResult).AsBool();
}

bool Tu_Svr_SvcMlr5_Proxy::VacuumProject()
{
    return Call(QStringLiteral("VacuumProject")).Get(kResult).AsBool();
}

bool Tu_Svr_SvcMlr5_Proxy::AllowReadOnlyOpen(bool anAllow)
{
    return Call(QStringLiteral("AllowReadOnlyOpen"), {{QStringLiteral("anAllow"), Bool(anAllow)}}).Get(kResult).AsBool();
}

bool Tu_Svr_SvcMlr5_Proxy::IsProjectReadOnly()
{
    return Call(QStringLiteral("IsProjectReadOnly")).Get(kResult).AsBool();
}

bool Tu_Svr_SvcMlr5_Proxy::SetTopicContents(const QStringList& aTopicIds, const std::vector<QByteArray>& aTopicContents)
{
    // Each content becomes one "Binary" item in the order given. With the ids {A, B} and the
    // contents {x, y}, x is still at index 0 beside A on the other side. The sizes of the two
    // lists aren't compared here.
    std::vector<Value> contents;
    contents.reserve(aTopicContents.size());
    for (const QByteArray& content : aTopicContents)
        contents.push_back(Bin(content));
    return Call(QStringLiteral("SetTopicContents"), {{QStringLiteral("aTopicIds"), Value::StringArray(aTopicIds)},
                                                      {QStringLiteral("aTopicContents"), Value::Array(QStringLiteral("Binary"), std::move(contents))}})
        .Get(kResult)
        .AsBool();
}

// Fetches many topics with a single request instead of one GetTopicContent call for each. The
// contents come back in the order of the answer's items, and their number isn't checked against
// the number of ids.
std::vector<QByteArray> Tu_Svr_SvcMlr5_Proxy::GetTopicContents(const QStringList& aTopicIds)
{
    // The answer is kept while its items are read: they live in it.
    const Message answer = Call(QStringLiteral("GetTopicContents"), {{QStringLiteral("aTopicIds"), Value::StringArray(aTopicIds)}});
    std::vector<QByteArray> contents;
    for (const Value& item : answer.Get(kResult).Items())
        contents.push_back(item.AsBinary());
    return contents;
}

bool Tu_Svr_SvcLogin_Proxy::LoginEx(const QString& aLoginString)
{
    // The login proxy has no Call helper of its own: each method names its service directly, and
    // the texts are sent in the UTF-8 form.
    return m_client.Call(SvcLoginName, QStringLiteral("LoginEx"), {{QStringLiteral("aLoginString"), Utf8(aLoginString)}})
        .Get(kResult).AsBool();
}

void Tu_Svr_SvcLogin_Proxy::Logout()
{
    m_client.Call(SvcLoginName, QStringLiteral("Logout"), {});
}

// The answer carries two things, the flag in "Result" and the struct in "aUserInfo", so the
// message is kept in a variable and read twice.
bool Tu_Svr_SvcLogin_Proxy::Login(const QString& aUserID, const QString& aPassword, UserInfo& aUserInfo)
{
    const Message answer = m_client.Call(
        SvcLoginName, QStringLiteral("Login"),
        {{QStringLiteral("aUserID"), Utf8(aUserID)}, {QStringLiteral("aPassword"), Utf8(aPassword)}});
    // The caller's aUserInfo is replaced whenever the field is present, even if the login was
    // refused; the returned flag has to be checked before the data is used. Without the field, the
    // caller's object stays as it was.
    if (const Value* info = answer.Find(QStringLiteral("aUserInfo")))
        aUserInfo = UserInfo::FromValue(*info);
    return answer.Get(kResult).AsBool();
}

// --- invokers ---------------------------------------------------------------------------

void RegisterSvcMlr5Invoker(rpc::Dispatcher& d, std::function<Iu_Svr_SvcMlr5&()> instance)
{
    // The implementation is obtained through `instance` at each request and not once at
    // registration, so registering doesn't need an existing object yet, and a later request may be
    // served by a different one.
    d.AddService(SvcMlr5Name, true);
    using Body = std::function<void(Iu_Svr_SvcMlr5&, const Message&, Message&)>;
    // Wraps a body into an operation handler. `d` is captured by reference, which is fine as `op`
    // is used only within this function; the handler itself outlives it and therefore holds its
    // own copies of `instance` and `body`.
    auto op = [&d, instance](const char* name, Body body) {
        d.AddOperation(SvcMlr5Name, QString::fromLatin1(name), [instance, body](rpc::CallContext& c) {
            body(instance(), c.request, c.response);
        });
    };
    // S, B and Y fetch one request parameter by name as text, flag or bytes. They capture nothing,
    // so the bodies below can hold copies of them after this function has returned.
    auto S = [](const Message& rq, const char* p) { return rq.Get(QString::fromLatin1(p)).AsString(); };
    auto B = [](const Message& rq, const char* p) { return rq.Get(QString::fromLatin1(p)).AsBool(); };
    auto Y = [](const Message& rq, const char* p) { return rq.Get(QString::fromLatin1(p)).AsBinary(); };

    op("GetData", [](Iu_Svr_SvcMlr5& s, const Message& rq, Message& rs) {
        std::vector<TableRequestInfo> infos;
        // A null array is treated as no request infos at all; the implementation is then called
        // with an empty vector.
        const Value& arr = rq.Get(QStringLiteral("aTableRequestInfoArray"));
        if (!arr.IsNull())
            for (const Value& v : arr.Items())
                infos.push_back(TableRequestInfo::FromValue(v));
        rs.Add(kResult, Bin(s.GetData(rq.Get(QStringLiteral("aTableNameArray")).AsStringList(), infos)));
    });
    op("UpdateData", [Y](Iu_Svr_SvcMlr5& s, const Message& rq, Message& rs) { rs.Add(kResult, Bin(s.UpdateData(Y(rq, "aDelta")))); });
    // Adds nothing to the response, which is why the proxy doesn't ask for a result. Whatever the
    // implementation throws leaves the handler.
    op("_GenerateException", [](Iu_Svr_SvcMlr5& s, const Message&, Message&) { s._GenerateException(); });
    op("CloseProject", [](Iu_Svr_SvcMlr5& s, const Message&, Message& rs) { rs.Add(kResult, Bool(s.CloseProject())); });
    op("CopyProject", [S, B](Iu_Svr_SvcMlr5& s, const Message& rq, Message& rs) {
        rs.Add(kResult, Bool(s.CopyProject(S(rq, "aNewProjectName"), B(rq, "OpenNewOne"))));
    });
    op("DeleteLibraryItemContent", [S](Iu_Svr_SvcMlr5& s, const Message& rq, Message& rs) {
        rs.Add(kResult, Bool(s.DeleteLibraryItemContent(S(rq, "anItemId"))));
    });
    op("DeleteProject", [S](Iu_Svr_SvcMlr5& s, const Message& rq, Message& rs) {
        rs.Add(kResult, Bool(s.DeleteProject(S(rq, "aProjectName"))));
    });
    // The value type chosen here has to suit the conversion in the proxy: DateTime is read there
    // with AsDateTime, just as Str pairs with AsString and Bin with AsBinary.
    op("GetDateTime", [](Iu_Svr_SvcMlr5& s, const Message&, Message& rs) { rs.Add(kResult, Value::DateTime(s.GetDateTime())); });
    op("GetDbVersion", [](Iu_Svr_SvcMlr5& s, const Message&, Message& rs) { rs.Add(kResult, Str(s.GetDbVersion())); });
    op("GetLibraryItemContent", [S](Iu_Svr_SvcMlr5& s, const Message& rq, Message& rs) {
        rs.Add(kResult, Bin(s.GetLibraryItemContent(S(rq, "anItemId"))));
    });
    op("GetLibraryItemContentChecksum", [S](Iu_Svr_SvcMlr5& s, const Message& rq, Message& rs) {
        rs.Add(kResult, Str(s.GetLibraryItemContentChecksum(S(rq, "anItemId"))));
    });
    op("GetLibraryItemsWithSameContent", [S](Iu_Svr_SvcMlr5& s, const Message& rq, Message& rs) {
        // The exclusion list is read directly, because the helpers above cover only single texts,
        // flags and bytes.
        rs.Add(kResult, Value::StringArray(s.GetLibraryItemsWithSameContent(
                            S(rq, "anItemId"), rq.Get(QStringLiteral("anExclustionList")).AsStringList())));
    });
    op("GetMemoryUsed_FastMM", [](Iu_Svr_SvcMlr5& s, const Message&, Message& rs) { rs.Add(kResult, Value::Int64(s.GetMemoryUsed_FastMM())); });
    op("GetMemoryUsed_PageFile", [](Iu_Svr_SvcMlr5& s, const Message&, Message& rs) { rs.Add(kResult, Value::Int64(s.GetMemoryUsed_PageFile())); });
    op("GetTopicContent", [S](Iu_Svr_SvcMlr5& s, const Message& rq, Message& rs) { rs.Add(kResult, Bin(s.GetTopicContent(S(rq, "aTopicId")))); });
    // Uses the same conversion pair as the proxy: ProjectInfoArrayToValue here,
    // ProjectInfoArrayFromValue there.
    op("ListProjects", [](Iu_Svr_SvcMlr5& s, const Message&, Message& rs) { rs.Add(kResult, ProjectInfoArrayToValue(s.ListProjects())); });
    op("MigrateDirectory", [S](Iu_Svr_SvcMlr5& s, const Message& rq, Message& rs) {
        rs.Add(kResult, Value::StringArray(s.MigrateDirectory(S(rq, "aDirectory"))));
    });
    op("MoveProject", [S](Iu_Svr_SvcMlr5& s, const Message& rq, Message& rs) { rs.Add(kResult, Bool(s.MoveProject(S(rq, "aNewProjectName")))); });
    op("NewProject", [S](Iu_Svr_SvcMlr5& s, const Message& rq, Message& rs) { rs.Add(kResult, Str(s.NewProject(S(rq, "aProjectName")))); });
    op("OpenProject", [S, B](Iu_Svr_SvcMlr5& s, const Message& rq, Message& rs) {
        rs.Add(kResult, Str(s.OpenProject(S(rq, "aProjectName"), B(rq, "doApplyMigration"))));
    });
    op("SetLibraryItemContent", [S, Y](Iu_Svr_SvcMlr5& s, const Message& rq, Message& rs) {
        rs.Add(kResult, Bool(s.SetLibraryItemContent(S(rq, "anItemId"), Y(rq, "anItemContent"))));
    });
    op("SetTopicContent", [S, Y](Iu_Svr_SvcMlr5& s, const Message& rq, Message& rs) {
        rs.Add(kResult, Bool(s.SetTopicContent(S(rq, "aTopicId"), Y(rq, "aTopicContent"))));
    });
    op("VacuumProject", [](Iu_Svr_SvcMlr5& s, const Message&, Message& rs) { rs.Add(kResult, Bool(s.VacuumProject())); });
    op("AllowReadOnlyOpen", [B](Iu_Svr_SvcMlr5& s, const Message& rq, Message& rs) {
        rs.Add(kResult, Bool(s.AllowReadOnlyOpen(B(rq, "anAllow"))));
    });
    op("IsProjectReadOnly", [](Iu_Svr_SvcMlr5& s, const Message&, Message& rs) { rs.Add(kResult, Bool(s.IsProjectReadOnly())); });
    op("GetTopicContents", [](Iu_Svr_SvcMlr5& s, const Message& rq, Message& rs) {
        // Builds the array item by item in the order the implementation returned, which is the
        // order the proxy hands to its caller. The returned vector lives until the loop has ended.
        std::vector<Value> contents;
        for (QByteArray& content : s.GetTopicContents(rq.Get(QStringLiteral("aTopicIds")).AsStringList()))
            contents.push_back(Bin(std::move(content)));
        rs.Add(kResult, Value::Array(QStringLiteral("Binary"), std::move(contents)));
    });
    op("SetTopicContents", [](Iu_Svr_SvcMlr5& s, const Message& rq, Message& rs) {
        // Unpacks what the proxy's SetTopicContents packed. Ids and contents arrive as two arrays
        // and are passed on as such, with their order kept and their sizes not compared.
        std::vector<QByteArray> contents;
        for (const Value& item : rq.Get(QStringLiteral("aTopicContents")).Items())
            contents.push_back(item.AsBinary());
        rs.Add(kResult, Bool(s.SetTopicContents(rq.Get(QStringLiteral("aTopicIds")).AsStringList(), contents)));
    });
}

void RegisterSvcLoginInvoker(rpc::Dispatcher& d, std::function<std::unique_ptr<Iu_Svr_SvcLogin>()> factory)
{
    // Unlike the project service, this one gets an object from the factory for each request and
    // destroys it when the call is over. Nothing stored in that object during Login is there for a
    // later Logout; what must last has to be kept elsewhere.
    d.AddService(SvcLoginName, false);
    d.AddOperation(SvcLoginName, QStringLiteral("Login"), [factory](rpc::CallContext& c) {
        UserInfo info;
        // The object from the factory is gone at the end of this statement; `info` is a local
        // variable, so it can still be put into the response afterwards.
        const bool ok = factory()->Login(c.request.Get(QStringLiteral("aUserID")).AsString(),
                                         c.request.Get(QStringLiteral("aPassword")).AsString(), info);
        c.response.Add(kResult, Bool(ok));
        // Added whatever the outcome: after a refused login the field holds what the
        // implementation left in `info`, which is a default UserInfo if it didn't touch it.
        c.response.Add(QStringLiteral("aUserInfo"), info.ToValue());
    });
    d.AddOperation(SvcLoginName, QStringLiteral("LoginEx"), [factory](rpc::CallContext& c) {
        c.response.Add(kResult, Bool(factory()->LoginEx(c.request.Get(QStringLiteral("aLoginString")).AsString())));
    });
    // The response stays empty, matching the proxy's Logout, which reads no result.
    d.AddOperation(SvcLoginName, QStringLiteral("Logout"), [factory](rpc::CallContext&) { factory()->Logout(); });
}

// --- DataUpdateEvent --------------------------------------------------------------------

Message DataUpdateEventMessage(const QUuid& senderSession, const QString& TableName)
{
    // Builds the event that InvokeDataUpdateEvent takes apart. The sender's session goes into
    // clientId and not into a field, so it is part of the message but isn't handed to
    // OnDataUpdate; only the table name is.
    Message m;
    m.kind = rpc::MessageKind::Event;
    m.clientId = senderSession;
    m.library = LibraryName;
    m.interface = DataUpdateEventName;
    m.name = QStringLiteral("OnDataUpdate");
    m.Add(QStringLiteral("TableName"), Str(TableName));
    return m;
}

void InvokeDataUpdateEvent(const Message& event, IDataUpdateEvent& receiver)
{
    // Kind, interface and name must all match before a field is read; the library name isn't
    // compared. Any other message raises an error that tells which interface and event arrived,
    // and the receiver isn't called.
    if (event.kind != rpc::MessageKind::Event || event.interface != DataUpdateEventName ||
        event.name != QStringLiteral("OnDataUpdate"))
        throw rpc::ERpcMessageError(QStringLiteral("Not a DataUpdateEvent.OnDataUpdate event: %1.%2").arg(event.interface, event.name));
    receiver.OnDataUpdate(event.Get(QStringLiteral("TableName")).AsString());
}

} // namespace mlr::contract
