// The compiler: one pass over the tokens, building the typed executable tree directly
// (the language declares every name before its use, so no separate syntax tree is needed).

#include "libs/platform/script/ScriptIntrinsics.h"
#include "libs/platform/script/ScriptLexer.h"
#include "libs/platform/script/ScriptNodes.h"

#include <QSet>

namespace mlr::script {

namespace {

constexpr int kMaxNesting = 400;

class Compiler {
public:
    Compiler(Library::Impl& lib, Arena& arena, std::vector<Token> toks, Program::Impl* prog)
        : L(lib), A(arena), t(std::move(toks)), P(prog) {}

    // ---- entry points -------------------------------------------------------------------

    void compileProgram(bool page)
    {
        scopes.emplace_back();
        slotCount = &P->nglobals;
        inits = &P->globalInits;
        Block* main = A.stmt<Block>();
        if (page) {
            while (!at(Tok::Eof)) {
                if (isDeclStart()) { parseDeclarations(); continue; }
                if (at(Tok::Semi)) { next(); continue; }
                Stmt* s = parseStatement();
                if (s) main->list.push_back(s);
                if (at(Tok::Dot) && peek(1).kind == Tok::Eof) next();
                else if (!at(Tok::Eof) && !selfDelimited(s)) separator();
            }
        } else {
            if (at(Tok::KProgram)) { next(); ident(); expect(Tok::Semi); }
            skipUses();
            parseDeclarations();
            expect(Tok::KBegin);
            parseStatementList(main, {Tok::KEnd});
            expect(Tok::KEnd);
            expect(Tok::Dot);
        }
        for (Routine* r : declared)
            if (r->forwardOnly && !r->host) fail(QStringLiteral("Unsatisfied forward or external declaration: '%1'").arg(r->name), r->line, 1);
        P->main = main;
    }

    void libraryDeclarations(bool constants)
    {
        scopes.clear();
        libMode = true;
        while (!at(Tok::Eof)) {
            if (constants) parseConstDecl(); else parseTypeDecl();
        }
    }

    HeaderInfo header()
    {
        libMode = true;
        HeaderInfo h;
        bool isClass = false;
        if (at(Tok::KClass)) { next(); isClass = true; }
        Tok k = cur().kind;
        if (k == Tok::KProperty) {
            next();
            h.kind = HeaderInfo::Property;
            h.name = cur().raw; ident();
            h.sig = std::make_shared<Signature>();
            if (at(Tok::LBracket)) {
                next();
                parseParamGroup(*h.sig, Tok::RBracket);
                expect(Tok::RBracket);
            }
            expect(Tok::Colon);
            h.propType = parseType();
            accept(Tok::Semi);
            if (at(Tok::Ident) && cur().text == QLatin1String("default")) { next(); h.isDefault = true; accept(Tok::Semi); }
            return h;
        }
        if (k == Tok::KProcedure) h.kind = HeaderInfo::Procedure;
        else if (k == Tok::KFunction) h.kind = HeaderInfo::Function;
        else if (k == Tok::KConstructor) h.kind = HeaderInfo::Constructor;
        else if (k == Tok::KDestructor) h.kind = HeaderInfo::Destructor;
        else fail(QStringLiteral("Header expected"));
        next();
        h.isClassMethod = isClass || h.kind == HeaderInfo::Constructor;
        h.name = cur().raw; ident();
        h.sig = parseSignatureRest(h.kind == HeaderInfo::Function);
        while (at(Tok::Ident)) { next(); accept(Tok::Semi); }   // overload; stdcall; ...
        return h;
    }

private:
    // ---- tokens ---------------------------------------------------------------------------

    const Token& cur() const { return t[pos]; }
    const Token& peek(int n) const { return t[std::min(pos + size_t(n), t.size() - 1)]; }
    bool at(Tok k) const { return t[pos].kind == k; }
    void next() { if (pos + 1 < t.size()) ++pos; }
    bool accept(Tok k) { if (at(k)) { next(); return true; } return false; }
    [[noreturn]] void fail(const QString& msg) const { throw CompileError{msg, cur().line, cur().col}; }
    [[noreturn]] void fail(const QString& msg, int line, int col) const { throw CompileError{msg, line, col}; }
    [[noreturn]] void failAt(const Expr* e, const QString& msg) const { throw CompileError{msg, e->line, e->col}; }
    void expect(Tok k)
    {
        if (!at(k)) fail(QStringLiteral("%1 expected but %2 found").arg(QLatin1String(tokenName(k)), found()));
        next();
    }
    QString found() const
    {
        const Token& c = cur();
        if (c.kind == Tok::Ident) return QStringLiteral("identifier '%1'").arg(c.raw);
        if (c.kind >= Tok::KAnd) return QStringLiteral("'%1'").arg(c.text.toUpper());
        return QLatin1String(tokenName(c.kind));
    }
    QString ident()
    {
        if (!at(Tok::Ident)) fail(QStringLiteral("Identifier expected but %1 found").arg(found()));
        QString s = cur().text;
        next();
        return s;
    }
    void separator()
    {
        if (!at(Tok::Semi)) fail(QStringLiteral("';' expected but %1 found").arg(found()));
        next();
    }
    void skipUses()
    {
        if (!at(Tok::KUses)) return;
        next();
        for (;;) {
            ident();
            while (accept(Tok::Dot)) ident();
            if (at(Tok::KIn)) { next(); expect(Tok::Str); }
            if (!accept(Tok::Comma)) break;
        }
        expect(Tok::Semi);
    }
    bool isDeclStart() const
    {
        switch (cur().kind) {
        case Tok::KConst: case Tok::KVar: case Tok::KType: case Tok::KProcedure: case Tok::KFunction:
        case Tok::KUses: case Tok::KProgram:
            return true;
        default: return false;
        }
    }
    static bool selfDelimited(Stmt* s) { return s && (dynamic_cast<PrintText*>(s) || dynamic_cast<WriteStmt*>(s)); }

    // ---- names --------------------------------------------------------------------------

    Symbol* lookup(const QString& name) const
    {
        for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
            auto f = it->find(name);
            if (f != it->end()) return f.value();
        }
        if (P) {
            auto f = P->extraScope.find(name);
            if (f != P->extraScope.end()) return f.value();
        }
        auto f = L.scope.find(name);
        return f == L.scope.end() ? nullptr : f.value();
    }
    Scope& scope() { return libMode ? L.scope : scopes.back(); }
    Symbol* declare(const QString& name, Symbol::Kind kind, int line, int col)
    {
        Scope& s = scope();
        if (s.contains(name)) {
            Symbol* old = s.value(name);
            if (!(kind == Symbol::Routines && old->kind == Symbol::Routines))
                fail(QStringLiteral("Identifier redeclared: '%1'").arg(name), line, col);
            return old;
        }
        Symbol* sym = libMode ? L.arena.symbol() : A.symbol();
        sym->kind = kind;
        sym->name = name;
        sym->level = level;
        s.insert(name, sym);
        return sym;
    }
    int newSlot(Type* ty)
    {
        int s = (*slotCount)++;
        if (ty->isValueAggregate()) inits->push_back({s, ty});
        return s;
    }
    Type* newType(TK k, const QString& name = QString()) { return libMode ? L.arena.type(k, name) : A.type(k, name); }

    Expr* varExpr(Symbol* s, int line, int col)
    {
        Expr* e;
        if (s->level == 0 && !s->byRef) e = mk<VarExpr<Where::Global, false>>(s);
        else if (s->level == 0) e = mk<VarExpr<Where::Global, true>>(s);
        else if (s->level == level && !s->byRef) e = mk<VarExpr<Where::Local, false>>(s);
        else if (s->level == level) e = mk<VarExpr<Where::Local, true>>(s);
        else if (!s->byRef) e = mk<VarExpr<Where::Outer, false>>(s);
        else e = mk<VarExpr<Where::Outer, true>>(s);
        setType(e, s->type);
        e->line = line; e->col = col;
        return e;
    }
    template <class V> Expr* mk(Symbol* s)
    {
        V* v = A.expr<V>();
        v->slot = s->slot;
        v->level = s->level;
        return v;
    }
    static void setType(Expr* e, Type* ty) { e->type = ty; e->cat = catOf(ty); }
    template <class N> N* node(Type* ty, const Token& at)
    {
        N* n = A.expr<N>();
        setType(n, ty);
        n->line = at.line; n->col = at.col;
        return n;
    }
    Expr* constant(Type* ty, Value v, int line = 0, int col = 0)
    {
        auto* c = A.expr<ConstExpr>();
        setType(c, ty);
        c->v = std::move(v);
        c->line = line; c->col = col;
        return c;
    }

    // ---- declarations -------------------------------------------------------------------

    void parseDeclarations()
    {
        for (;;) {
            switch (cur().kind) {
            case Tok::KConst: next(); while (at(Tok::Ident)) parseConstDecl(); break;
            case Tok::KVar: next(); while (at(Tok::Ident)) parseVarDecl(); break;
            case Tok::KType: next(); while (at(Tok::Ident)) parseTypeDecl(); break;
            case Tok::KProcedure: case Tok::KFunction: parseRoutine(); break;
            case Tok::KUses: skipUses(); break;
            case Tok::KProgram: next(); ident(); expect(Tok::Semi); break;
            default: return;
            }
        }
    }

    void parseConstDecl()
    {
        const Token& nt = cur();
        QString name = ident();
        Type* ty = nullptr;
        if (accept(Tok::Colon)) ty = parseType();
        expect(Tok::Eq);
        Expr* e = ty ? parseInitialValue(ty) : parseExpr();
        if (ty && !libMode) {
            // A typed constant is an initialised variable.
            Symbol* s = declare(name, Symbol::Var, nt.line, nt.col);
            s->type = ty;
            s->slot = newSlot(ty);
            constInits.push_back({s, e});
            if (P && level == 0) pendingGlobalInits.push_back({s->slot, e});
            else routineInitStmts.push_back(makeAssign(varExpr(s, nt.line, nt.col), e));
        } else {
            Value v = constValue(e);
            Symbol* s = declare(name, Symbol::Const, nt.line, nt.col);
            s->type = e->type;
            s->constValue = v;
        }
        accept(Tok::Semi);
    }

    void parseVarDecl()
    {
        std::vector<std::pair<QString, const Token*>> names;
        do { names.push_back({cur().text, &cur()}); ident(); } while (accept(Tok::Comma));
        expect(Tok::Colon);
        Type* ty = parseType();
        Expr* init = nullptr;
        if (accept(Tok::Eq)) init = parseInitialValue(ty);
        separator();
        for (auto& [n, tk] : names) {
            Symbol* s = declare(n, Symbol::Var, tk->line, tk->col);
            s->type = ty;
            s->slot = newSlot(ty);
            if (init) {
                if (level == 0) pendingGlobalInits.push_back({s->slot, init});
                else routineInitStmts.push_back(makeAssign(varExpr(s, tk->line, tk->col), init));
            }
        }
    }

    // The value of a typed constant or initialised variable: array constants (1, 2, 3) and
    // record constants (X: 1; Y: 2) besides plain expressions.
    Expr* parseInitialValue(Type* ty)
    {
        const Token& st = cur();
        if (ty->kind == TK::Array && at(Tok::LParen)) {
            next();
            auto* ac = node<ArrayCons>(ty, st);
            int64_t n = ty->hi - ty->lo + 1;
            for (int64_t i = 0; i < n; ++i) {
                ac->items.push_back(parseInitialValue(ty->elem));
                if (i + 1 < n) expect(Tok::Comma);
            }
            expect(Tok::RParen);
            return ac;
        }
        if (ty->kind == TK::Record && at(Tok::LParen)) {
            next();
            auto* rc = node<RecordCons>(ty, st);
            rc->fields.assign(ty->fields.size(), nullptr);
            while (!at(Tok::RParen)) {
                const Token& ft = cur();
                QString f = ident();
                size_t idx = 0;
                while (idx < ty->fields.size() && ty->fields[idx].name != f) ++idx;
                if (idx == ty->fields.size()) fail(QStringLiteral("Undeclared identifier: '%1'").arg(ft.raw), ft.line, ft.col);
                expect(Tok::Colon);
                rc->fields[idx] = parseInitialValue(ty->fields[idx].type);
                if (!accept(Tok::Semi)) break;
            }
            expect(Tok::RParen);
            return rc;
        }
        return coerce(parseExpr(ty), ty);
    }

    void parseTypeDecl()
    {
        const Token& nt = cur();
        QString display = nt.raw;
        QString name = ident();
        expect(Tok::Eq);
        pendingTypeName = display;
        Type* ty = parseType(true);
        pendingTypeName.clear();
        if (ty->name.isEmpty()) ty->name = display;
        Symbol* s = declare(name, Symbol::TypeName, nt.line, nt.col);
        s->type = ty;
        separator();
    }

    // type := name | array | record | enum | set | subrange | procedural | class of
    Type* parseType(bool declaring = false)
    {
        accept(Tok::KPacked);
        const Token& st = cur();
        switch (st.kind) {
        case Tok::KString:
            next();
            if (accept(Tok::LBracket)) { parseExpr(); expect(Tok::RBracket); }
            return L.tString;
        case Tok::KArray: {
            next();
            if (accept(Tok::LBracket)) {
                std::vector<std::pair<int64_t, int64_t>> ranges;
                std::vector<Type*> idxTypes;
                do {
                    Type* it = parseIndexRange(ranges);
                    idxTypes.push_back(it);
                } while (accept(Tok::Comma));
                expect(Tok::RBracket);
                expect(Tok::KOf);
                Type* el = parseType();
                for (size_t i = ranges.size(); i-- > 0;) {
                    Type* a = newType(TK::Array);
                    a->lo = ranges[i].first; a->hi = ranges[i].second;
                    a->elem = el; a->index = idxTypes[i];
                    el = a;
                }
                return el;
            }
            expect(Tok::KOf);
            if (accept(Tok::KConst)) return L.tArrayOfConst;
            Type* el = parseType();
            Type* a = newType(TK::DynArray);
            a->elem = el;
            return a;
        }
        case Tok::KRecord: {
            next();
            Type* r = newType(TK::Record, pendingTypeName);
            while (!at(Tok::KEnd)) {
                std::vector<QString> names, displays;
                do { displays.push_back(cur().raw); names.push_back(ident()); } while (accept(Tok::Comma));
                expect(Tok::Colon);
                Type* ft = parseType();
                for (size_t i = 0; i < names.size(); ++i) {
                    for (const Field& f : r->fields)
                        if (f.name == names[i]) fail(QStringLiteral("Duplicate identifier '%1'").arg(displays[i]));
                    r->fields.push_back({names[i], displays[i], ft});
                }
                if (!accept(Tok::Semi)) break;
            }
            expect(Tok::KEnd);
            return r;
        }
        case Tok::LParen: {
            next();
            Type* e = newType(TK::Enum, pendingTypeName);
            e->bits = 64;
            int64_t v = 0;
            do {
                const Token& nt = cur();
                QString n = ident();
                if (accept(Tok::Eq)) v = constValue(coerceOrdinal(parseExpr())).i;
                e->enumNames.push_back(nt.raw);
                Symbol* s = declare(n, Symbol::Const, nt.line, nt.col);
                s->type = e;
                s->constValue = Value::fromInt(v);
                ++v;
            } while (accept(Tok::Comma));
            expect(Tok::RParen);
            e->lo = 0; e->hi = v - 1;
            return e;
        }
        case Tok::KSet: {
            next();
            expect(Tok::KOf);
            Type* el = parseType();
            // set of Char holds the first 256 characters, as the other compilers' sets do.
            if (!el->isOrdinal() || ((el->lo < 0 || el->hi > 255) && el->kind != TK::Char))
                fail(QStringLiteral("Sets may have at most 256 elements"));
            Type* s = newType(TK::Set);
            s->elem = el;
            return s;
        }
        case Tok::KProcedure: case Tok::KFunction: {
            bool fn = st.kind == Tok::KFunction;
            next();
            Type* p = newType(TK::Proc, pendingTypeName);
            p->sig = parseSignatureRest(fn, true);
            if (at(Tok::KOf)) { next(); ident(); p->sig->isMethodPointer = true; }
            return p;
        }
        case Tok::KClass: {
            next();
            if (at(Tok::LParen) || at(Tok::KEnd) || at(Tok::Semi)) {
                // A script class: only a descendant without members (an exception class) is supported.
                ClassInfo* parent = L.rootClass;
                if (accept(Tok::LParen)) {
                    const Token& pt = cur();
                    Type* ptype = parseType();
                    if (ptype->kind != TK::Class) fail(QStringLiteral("Class type expected"), pt.line, pt.col);
                    parent = ptype->cls;
                    expect(Tok::RParen);
                }
                if (!at(Tok::Semi)) {
                    if (!at(Tok::KEnd)) fail(QStringLiteral("Classes declared in scripts cannot have members"));
                    next();
                }
                if (pendingTypeName.isEmpty()) fail(QStringLiteral("Class types must be declared in a type section"));
                A.classes.push_back(std::make_unique<ClassInfo>());
                ClassInfo* c = A.classes.back().get();
                c->name = pendingTypeName;
                c->parent = parent;
                c->type = A.type(TK::Class, pendingTypeName);
                c->type->cls = c;
                c->refType = A.type(TK::ClassRef, QStringLiteral("class of ") + pendingTypeName);
                c->refType->cls = c;
                return c->type;
            }
            expect(Tok::KOf);
            Type* c = parseType();
            if (c->kind != TK::Class) fail(QStringLiteral("Class type expected"));
            return c->cls->refType;
        }
        case Tok::Caret: {
            next();
            parseType();
            return L.tPointer;
        }
        case Tok::Ident: {
            Symbol* s = lookup(st.text);
            if (s && s->kind == Symbol::TypeName && peek(1).kind != Tok::DotDot) {
                next();
                if (declaring && at(Tok::LParen) == false && s->type->kind == TK::Class) return s->type;
                return s->type;
            }
            [[fallthrough]];
        }
        default: {
            std::vector<std::pair<int64_t, int64_t>> r;
            return parseIndexRange(r, true);
        }
        }
    }

    // An index range "lo..hi" or an ordinal type name; appends the bounds.
    Type* parseIndexRange(std::vector<std::pair<int64_t, int64_t>>& ranges, bool subrangeOnly = false)
    {
        if (at(Tok::Ident) && !subrangeOnly) {
            Symbol* s = lookup(cur().text);
            if (s && s->kind == Symbol::TypeName && peek(1).kind != Tok::DotDot) {
                next();
                if (!s->type->isOrdinal()) fail(QStringLiteral("Ordinal type required"));
                if (s->type->hi - s->type->lo > 100000000) fail(QStringLiteral("Array type too large"));
                ranges.push_back({s->type->lo, s->type->hi});
                return s->type;
            }
        }
        const Token& st = cur();
        Expr* lo = coerceOrdinal(parseSimpleExpr());
        if (!at(Tok::DotDot)) fail(QStringLiteral("Type expected"), st.line, st.col);
        next();
        Expr* hi = coerceOrdinal(parseSimpleExpr());
        Value a = constValue(lo), b = constValue(hi);
        if (a.i > b.i) fail(QStringLiteral("High bound below low bound"), st.line, st.col);
        if (b.i - a.i > 100000000) fail(QStringLiteral("Array type too large"), st.line, st.col);
        ranges.push_back({a.i, b.i});
        Type* base = lo->type;
        Type* sub = newType(base->kind, base->name);
        *sub = *base;
        sub->lo = a.i; sub->hi = b.i;
        sub->elem = base;
        if (base->kind == TK::Int) sub->name.clear();
        return sub;
    }

    // (params) [: Result];  — the name is already read.
    std::shared_ptr<Signature> parseSignatureRest(bool isFunction, bool inType = false)
    {
        auto sig = std::make_shared<Signature>();
        if (accept(Tok::LParen)) {
            if (!at(Tok::RParen)) parseParamGroup(*sig, Tok::RParen);
            expect(Tok::RParen);
        }
        if (isFunction) {
            expect(Tok::Colon);
            sig->result = parseType();
        }
        if (!inType) accept(Tok::Semi);
        return sig;
    }

    void parseParamGroup(Signature& sig, Tok close)
    {
        for (;;) {
            Param::Mode mode = Param::ByValue;
            if (accept(Tok::KVar)) mode = Param::Var;
            else if (accept(Tok::KConst)) mode = Param::Const;
            else if (accept(Tok::KOut)) mode = Param::Out;
            std::vector<QString> names;
            do { names.push_back(ident()); } while (accept(Tok::Comma));
            Type* ty = L.tVariant;
            bool untyped = true;
            if (accept(Tok::Colon)) {
                untyped = false;
                if (at(Tok::KArray)) {
                    next();
                    expect(Tok::KOf);
                    if (accept(Tok::KConst)) ty = L.tArrayOfConst;
                    else if (at(Tok::Ident) && cur().text == QLatin1String("tvarrec")) { next(); ty = L.tArrayOfConst; }
                    else {
                        Type* el = parseType();
                        ty = newType(TK::OpenArray);
                        ty->elem = el;
                    }
                } else ty = parseType();
            }
            if (untyped && mode == Param::ByValue) fail(QStringLiteral("':' expected but %1 found").arg(found()));
            Param proto;
            proto.type = ty;
            proto.mode = mode;
            if (accept(Tok::Eq)) {
                proto.hasDefault = true;
                proto.defaultValue = constValue(coerce(parseExpr(), ty));
            }
            for (QString& n : names) {
                Param p = proto;
                p.name = n;
                sig.params.push_back(p);
            }
            if (!accept(Tok::Semi)) break;
            if (at(close)) break;
        }
    }

    static bool sameSignature(const Signature& a, const Signature& b)
    {
        if (a.params.size() != b.params.size() || (a.result == nullptr) != (b.result == nullptr)) return false;
        for (size_t i = 0; i < a.params.size(); ++i)
            if (!sameType(a.params[i].type, b.params[i].type) || a.params[i].mode != b.params[i].mode) return false;
        return !a.result || sameType(a.result, b.result);
    }

    void parseRoutine()
    {
        bool isFunction = at(Tok::KFunction);
        const Token& kt = cur();
        next();
        const Token& nt = cur();
        QString display = nt.raw;
        QString name = ident();
        auto sig = std::make_shared<Signature>();
        bool hasParams = false;
        if (accept(Tok::LParen)) {
            hasParams = true;
            if (!at(Tok::RParen)) parseParamGroup(*sig, Tok::RParen);
            expect(Tok::RParen);
        }
        if (isFunction && accept(Tok::Colon)) sig->result = parseType();
        separator();
        bool forward = false, overload = false;
        while (at(Tok::Ident)) {
            QString d = cur().text;
            if (d == QLatin1String("forward")) forward = true;
            else if (d == QLatin1String("overload")) overload = true;
            else if (d != QLatin1String("inline") && d != QLatin1String("register") && d != QLatin1String("stdcall")
                     && d != QLatin1String("cdecl"))
                break;
            next();
            separator();
        }
        Symbol* sym = scope().value(name);
        Routine* r = nullptr;
        if (sym && sym->kind == Symbol::Routines) {
            for (Routine* o : sym->overloads)
                if (o->forwardOnly && (sameSignature(*o->sig, *sig) || (!hasParams && !sig->result && sym->overloads.size() == 1))) { r = o; break; }
            if (!r && !overload && !sym->overloads.empty() && !sym->overloads[0]->forwardOnly && sym->level == level)
                fail(QStringLiteral("Identifier redeclared: '%1'").arg(display), nt.line, nt.col);
        } else if (sym) {
            fail(QStringLiteral("Identifier redeclared: '%1'").arg(display), nt.line, nt.col);
        } else {
            sym = declare(name, Symbol::Routines, nt.line, nt.col);
        }
        if (!r) {
            r = A.routine();
            r->name = display;
            r->sig = sig;
            r->level = level + 1;
            r->forwardOnly = true;
            r->line = kt.line;
            sym->overloads.push_back(r);
            declared.push_back(r);
        }
        if (forward) return;
        r->forwardOnly = false;

        // The routine's own scope: Result, parameters, locals.
        int savedLevel = level;
        int* savedCount = slotCount;
        auto* savedInits = inits;
        auto savedInitStmts = std::move(routineInitStmts);
        routineInitStmts.clear();
        level = r->level;
        int count = 0;
        slotCount = &count;
        inits = &r->inits;
        scopes.emplace_back();
        routineStack.push_back(r);
        if (r->sig->result) {
            Symbol* res = declare(QStringLiteral("result"), Symbol::Var, nt.line, nt.col);
            res->type = r->sig->result;
            res->slot = newSlot(res->type);
        }
        for (const Param& p : r->sig->params) {
            Symbol* ps = declare(p.name, Symbol::Var, nt.line, nt.col);
            ps->type = p.type;
            ps->byRef = p.mode == Param::Var || p.mode == Param::Out;
            ps->slot = count++;
            r->paramSlots.push_back(ps->slot);
        }
        parseDeclarations();
        const Token& bt = cur();
        expect(Tok::KBegin);
        Block* body = A.stmt<Block>();
        body->line = bt.line;
        for (Stmt* s : routineInitStmts) body->list.push_back(s);
        parseStatementList(body, {Tok::KEnd});
        expect(Tok::KEnd);
        separator();
        r->body = body;
        r->nslots = count;
        routineStack.pop_back();
        scopes.pop_back();
        level = savedLevel;
        slotCount = savedCount;
        inits = savedInits;
        routineInitStmts = std::move(savedInitStmts);
    }

    // ---- statements ---------------------------------------------------------------------

    void parseStatementList(Block* b, std::initializer_list<Tok> ends)
    {
        auto atEnd = [&]() {
            for (Tok e : ends) if (at(e)) return true;
            return at(Tok::Eof);
        };
        while (!atEnd()) {
            Stmt* s = parseStatement();
            if (s) b->list.push_back(s);
            if (atEnd()) break;
            if (selfDelimited(s) || at(Tok::Text) || at(Tok::PrintOpen)) { accept(Tok::Semi); continue; }
            separator();
        }
    }

    struct Nest {
        Nest(int& d, const Compiler& c) : depth(d) { if (++depth > kMaxNesting) c.fail(QStringLiteral("Program too deeply nested")); }
        ~Nest() { --depth; }
        int& depth;
    };

    Stmt* parseStatement()
    {
        Nest guard(nesting, *this);
        const Token& st = cur();
        Stmt* s = parseStatementInner();
        if (s && !s->line) s->line = st.line;
        return s;
    }

    Stmt* parseStatementInner()
    {
        const Token& st = cur();
        switch (st.kind) {
        case Tok::Semi: case Tok::KEnd: case Tok::KUntil: case Tok::KExcept: case Tok::KFinally: case Tok::KElse:
        case Tok::Eof:
            return nullptr;
        case Tok::Text: {
            auto* p = A.stmt<PrintText>();
            p->text = st.text;
            p->line = st.line;
            next();
            return p;
        }
        case Tok::PrintOpen: {
            next();
            auto* w = A.stmt<WriteStmt>();
            w->line = st.line;
            Expr* e = parseExpr();
            checkWritable(e);
            w->items.push_back({e});
            w->prepare();
            expect(Tok::PrintClose);
            return w;
        }
        case Tok::KBegin: {
            next();
            auto* b = A.stmt<Block>();
            b->line = st.line;
            parseStatementList(b, {Tok::KEnd});
            expect(Tok::KEnd);
            return b;
        }
        case Tok::KIf: {
            next();
            auto* s = A.stmt<IfStmt>();
            s->line = st.line;
            s->cond = condition(parseExpr());
            expect(Tok::KThen);
            s->then = parseStatement();
            if (accept(Tok::KElse)) s->otherwise = parseStatement();
            return s;
        }
        case Tok::KWhile: {
            next();
            auto* s = A.stmt<WhileStmt>();
            s->line = st.line;
            s->cond = condition(parseExpr());
            expect(Tok::KDo);
            ++loops;
            s->body = parseStatement();
            --loops;
            return s;
        }
        case Tok::KRepeat: {
            next();
            auto* s = A.stmt<RepeatStmt>();
            s->line = st.line;
            s->body = A.stmt<Block>();
            ++loops;
            parseStatementList(s->body, {Tok::KUntil});
            --loops;
            expect(Tok::KUntil);
            s->cond = condition(parseExpr());
            return s;
        }
        case Tok::KFor: return parseFor();
        case Tok::KCase: return parseCase();
        case Tok::KTry: return parseTry();
        case Tok::KRaise: {
            next();
            auto* r = A.stmt<RaiseStmt>();
            r->line = st.line;
            if (!at(Tok::Semi) && !at(Tok::KEnd) && !at(Tok::KElse) && !at(Tok::KExcept) && !at(Tok::KFinally) && !at(Tok::Eof)) {
                r->e = parseExpr();
                if (r->e->type->kind != TK::Class) failAt(r->e, QStringLiteral("Class instance expected"));
                if (at(Tok::Ident) && cur().text == QLatin1String("at")) { next(); parseExpr(); }
            }
            return r;
        }
        case Tok::KWith: return parseWith();
        case Tok::KGoto: case Tok::KInherited:
            fail(QStringLiteral("Statement not supported: %1").arg(found()));
        case Tok::Ident: {
            Symbol* sym = lookup(st.text);
            if (sym && sym->kind == Symbol::Intrinsic && isStatementIntrinsic(sym->intrinsic)) return parseIntrinsicStatement(sym->intrinsic);
            break;
        }
        default: break;
        }
        Expr* lhs = at(Tok::LParen) ? parseFactor() : parseDesignator(true);   // (x as T).Member
        if (at(Tok::Assign)) {
            const Token& at_ = cur();
            next();
            Stmt* s = parseAssignment(lhs, at_);
            s->line = st.line;
            return s;
        }
        auto* es = A.stmt<ExprStmt>();
        es->line = st.line;
        if (lhs->isConstant() || (!dynamic_cast<ScriptCall*>(lhs) && !dynamic_cast<HostRoutineCall*>(lhs)
                                  && !dynamic_cast<MethodCall*>(lhs) && !dynamic_cast<ProcVarCall*>(lhs)
                                  && !dynamic_cast<Intrinsic*>(lhs)))
            failAt(lhs, QStringLiteral("Statement expected"));
        es->e = lhs;
        return es;
    }

    Stmt* parseAssignment(Expr* lhs, const Token& opTok)
    {
        if (auto* hv = dynamic_cast<HostVarExpr*>(lhs)) {
            auto* s = A.stmt<AssignHostVar>();
            s->hv = hv->hv;
            s->src = coerce(parseExpr(lhs->type), lhs->type);
            return s;
        }
        if (auto* mc = dynamic_cast<MethodCall*>(lhs); mc && mc->prop) {
            if (!mc->prop->setter) failAt(lhs, QStringLiteral("Cannot assign to a read-only property"));
            auto* s = A.stmt<PropSet>();
            s->self = mc->self;
            s->prop = mc->prop;
            s->index = mc->args;
            s->src = coerce(parseExpr(lhs->type), lhs->type);
            return s;
        }
        if (auto* si = dynamic_cast<StrIndex*>(lhs)) {
            if (!si->s->assignable()) failAt(lhs, QStringLiteral("Left side cannot be assigned to"));
            auto* s = A.stmt<AssignStrChar>();
            s->str = si->s; s->idx = si->idx;
            s->src = coerce(parseExpr(L.tChar), L.tChar);
            return s;
        }
        if (!lhs->assignable()) failAt(lhs, QStringLiteral("Left side cannot be assigned to"));
        if (readOnlyTarget(lhs)) failAt(lhs, QStringLiteral("Left side cannot be assigned to"));
        int callsBefore = scriptCalls;
        Expr* rhs = parseExpr(lhs->type);
        (void)opTok;
        // s := s + x ...: append in place; where script code runs while the parts are
        // evaluated (it could change s before the old value is used), in place only when s
        // is found unchanged afterwards.
        if (lhs->type->kind == TK::Str) {
            if (auto* cc = dynamic_cast<StrConcat*>(rhs); cc && sameVariable(cc->parts[0], lhs)) {
                if (scriptCalls == callsBefore) {
                    auto* s = A.stmt<AppendStr>();
                    s->dst = lhs;
                    s->parts.assign(cc->parts.begin() + 1, cc->parts.end());
                    return s;
                }
                auto* s = A.stmt<AppendStrAfterCalls>();
                s->dst = lhs;
                s->parts.assign(cc->parts.begin() + 1, cc->parts.end());
                return s;
            }
        }
        return makeAssign(lhs, coerce(rhs, lhs->type));
    }

    static bool sameVariable(Expr* a, Expr* b)
    {
        auto same = [&](auto* x) {
            using V = std::remove_pointer_t<decltype(x)>;
            auto* y = dynamic_cast<V*>(b);
            return y && y->slot == x->slot && y->level == x->level;
        };
        if (auto* x = dynamic_cast<VarExpr<Where::Global, false>*>(a)) return same(x);
        if (auto* x = dynamic_cast<VarExpr<Where::Local, false>*>(a)) return same(x);
        if (auto* x = dynamic_cast<VarExpr<Where::Local, true>*>(a)) return same(x);
        if (auto* x = dynamic_cast<VarExpr<Where::Global, true>*>(a)) return same(x);
        return false;
    }

    bool readOnlyTarget(Expr* e) const
    {
        for (Expr* r : readOnlyVars) if (sameVariable(r, e)) return true;
        return false;
    }

    Stmt* makeAssign(Expr* lhs, Expr* rhs)
    {
        switch (lhs->cat) {
        case Cat::Int: {
            if (auto* g = dynamic_cast<VarExpr<Where::Global, false>*>(lhs)) {
                auto* s = A.stmt<AssignIntVar<Where::Global>>();
                s->slot = g->slot; s->src = rhs; s->t = lhs->type;
                return s;
            }
            if (auto* l = dynamic_cast<VarExpr<Where::Local, false>*>(lhs)) {
                auto* s = A.stmt<AssignIntVar<Where::Local>>();
                s->slot = l->slot; s->src = rhs; s->t = lhs->type;
                return s;
            }
            auto* s = A.stmt<AssignInt>();
            s->dst = lhs; s->src = rhs; s->t = lhs->type;
            return s;
        }
        case Cat::Real: { auto* s = A.stmt<AssignReal>(); s->dst = lhs; s->src = rhs; return s; }
        case Cat::Str: { auto* s = A.stmt<AssignStr>(); s->dst = lhs; s->src = rhs; return s; }
        default: {
            auto* s = A.stmt<AssignValue>();
            s->dst = lhs; s->src = rhs;
            s->copy = lhs->type->isValueAggregate();
            return s;
        }
        }
    }

    // with a, b do ...: inside, the members of a and b are reached by their names. A class
    // instance is evaluated once; a record is reached through its own storage, so changes
    // made through `with` change it.
    Stmt* parseWith()
    {
        const Token& st = cur();
        next();
        auto* blk = A.stmt<Block>();
        blk->line = st.line;
        size_t pushed = 0;
        do {
            Expr* e = parseExpr();
            if (e->type->kind == TK::Record) {
                if (!e->assignable() && !isConstTree(e)) {
                    // A record value (a function result): work on a copy.
                    e = hiddenCopy(e, blk);
                }
            } else if (e->type->kind == TK::Class) {
                e = hiddenCopy(e, blk);
            } else failAt(e, QStringLiteral("Record, object or class type required"));
            withs.push_back(e);
            ++pushed;
        } while (accept(Tok::Comma));
        expect(Tok::KDo);
        Stmt* body = parseStatement();
        if (body) blk->list.push_back(body);
        withs.resize(withs.size() - pushed);
        return blk;
    }

    Expr* hiddenCopy(Expr* e, Block* blk)
    {
        Symbol* s = A.symbol();
        s->kind = Symbol::Var;
        s->type = e->type;
        s->level = level;
        s->slot = newSlot(e->type);
        Expr* v = varExpr(s, e->line, e->col);
        blk->list.push_back(makeAssign(v, e));
        return v;
    }

    // The member of an enclosing `with` that a name denotes, or null.
    Expr* withMember(const QString& name, const Token& st)
    {
        for (auto it = withs.rbegin(); it != withs.rend(); ++it) {
            Expr* w = *it;
            if (w->type->kind == TK::Record) {
                for (const Field& f : w->type->fields)
                    if (f.name == name) return memberAccess(w, name, st);
            } else if (w->type->cls->findProperty(name) || w->type->cls->findMethods(name)) {
                return memberAccess(w, name, st);
            }
        }
        return nullptr;
    }

    Stmt* parseFor()
    {
        const Token& st = cur();
        next();
        const Token& vt = cur();
        Expr* var = parseDesignator(true);
        if (!var->assignable() || (!dynamic_cast<VarExpr<Where::Global, false>*>(var) && !dynamic_cast<VarExpr<Where::Local, false>*>(var)
                                       && !dynamic_cast<VarExpr<Where::Outer, false>*>(var)))
            fail(QStringLiteral("For loop control variable must be a simple local variable"), vt.line, vt.col);
        if (accept(Tok::KIn)) {
            auto* s = A.stmt<ForInStmt>();
            s->line = st.line;
            s->var = var;
            Expr* c = parseExpr();
            Type* ct = c->type;
            if (ct->kind == TK::Str) { s->kind = 1; if (var->type->kind != TK::Char) failAt(var, incompatible(L.tChar, var->type)); }
            else if (ct->kind == TK::Set) { s->kind = 2; if (!sameType(ct->elem, var->type) && !(ct->elem->kind == TK::Int && var->type->kind == TK::Int)) failAt(var, incompatible(ct->elem, var->type)); }
            else if (ct->kind == TK::Array || ct->kind == TK::DynArray || ct->kind == TK::OpenArray) {
                s->kind = 0;
                if (!assignCompatible(ct->elem, var->type)) failAt(var, incompatible(ct->elem, var->type));
                s->elemType = ct->elem;
            } else if (auto* sc = dynamic_cast<SetCons*>(c)) {
                (void)sc; s->kind = 2;
            } else failAt(c, QStringLiteral("Cannot iterate over a value of type '%1'").arg(typeName(ct)));
            s->coll = c;
            expect(Tok::KDo);
            ++loops;
            readOnlyVars.push_back(var);
            s->body = parseStatement();
            readOnlyVars.pop_back();
            --loops;
            return s;
        }
        if (!var->type->isOrdinal()) fail(QStringLiteral("Ordinal type required"), vt.line, vt.col);
        auto* s = A.stmt<ForStmt>();
        s->line = st.line;
        s->var = var;
        expect(Tok::Assign);
        s->from = coerce(parseExpr(var->type), var->type);
        if (accept(Tok::KDownto)) s->down = true;
        else expect(Tok::KTo);
        s->to = coerce(parseExpr(var->type), var->type);
        expect(Tok::KDo);
        ++loops;
        readOnlyVars.push_back(var);
        s->body = parseStatement();
        readOnlyVars.pop_back();
        --loops;
        return s;
    }

    Stmt* parseCase()
    {
        const Token& st = cur();
        next();
        auto* s = A.stmt<CaseStmt>();
        s->line = st.line;
        s->sel = parseExpr();
        Type* selType = s->sel->type;
        if (selType->kind == TK::Variant) { s->sel = coerce(s->sel, L.tString); selType = L.tString; }
        s->isString = selType->kind == TK::Str;
        if (!s->isString && !selType->isOrdinal()) failAt(s->sel, QStringLiteral("Ordinal type required"));
        expect(Tok::KOf);
        while (!at(Tok::KEnd) && !at(Tok::KElse)) {
            CaseStmt::Branch b;
            do {
                CaseStmt::Label l;
                Expr* lo = parseExpr();
                if (s->isString) {
                    l.s = constValue(coerce(lo, L.tString)).s;
                } else {
                    lo = coerce(lo, selType);
                    l.lo = l.hi = constValue(lo).i;
                    if (accept(Tok::DotDot)) l.hi = constValue(coerce(parseExpr(), selType)).i;
                }
                b.labels.push_back(l);
            } while (accept(Tok::Comma));
            expect(Tok::Colon);
            b.body = parseStatement();
            s->branches.push_back(b);
            if (!accept(Tok::Semi)) break;
        }
        if (accept(Tok::KElse)) {
            auto* blk = A.stmt<Block>();
            parseStatementList(blk, {Tok::KEnd});
            s->otherwise = blk;
        }
        expect(Tok::KEnd);
        return s;
    }

    Stmt* parseTry()
    {
        const Token& st = cur();
        next();
        auto* body = A.stmt<Block>();
        body->line = st.line;
        parseStatementList(body, {Tok::KExcept, Tok::KFinally});
        if (accept(Tok::KFinally)) {
            auto* s = A.stmt<TryFinally>();
            s->line = st.line;
            s->body = body;
            s->fin = A.stmt<Block>();
            parseStatementList(s->fin, {Tok::KEnd});
            expect(Tok::KEnd);
            return s;
        }
        expect(Tok::KExcept);
        auto* s = A.stmt<TryExcept>();
        s->line = st.line;
        s->body = body;
        if (at(Tok::Ident) && cur().text == QLatin1String("on")) {
            while (at(Tok::Ident) && cur().text == QLatin1String("on")) {
                next();
                TryExcept::Handler h;
                QString varName;
                const Token& vt = cur();
                if (peek(1).kind == Tok::Colon) { varName = ident(); next(); }
                Type* ct = parseType();
                if (ct->kind != TK::Class) fail(QStringLiteral("Class type expected"), vt.line, vt.col);
                h.cls = ct->cls;
                expect(Tok::KDo);
                if (!varName.isEmpty()) {
                    scopes.emplace_back();
                    Symbol* vs = declare(varName, Symbol::Var, vt.line, vt.col);
                    vs->type = ct;
                    vs->slot = newSlot(ct);
                    h.slot = vs->slot;
                    h.body = parseStatement();
                    scopes.pop_back();
                } else h.body = parseStatement();
                s->handlers.push_back(h);
                if (!accept(Tok::Semi)) break;
            }
            if (accept(Tok::KElse)) {
                auto* blk = A.stmt<Block>();
                parseStatementList(blk, {Tok::KEnd});
                s->otherwise = blk;
            }
        } else {
            s->bare = true;
            auto* blk = A.stmt<Block>();
            parseStatementList(blk, {Tok::KEnd});
            s->otherwise = blk;
        }
        expect(Tok::KEnd);
        return s;
    }

    // ---- intrinsic statements ---------------------------------------------------------------

    Stmt* parseIntrinsicStatement(int id)
    {
        const Token& st = cur();
        next();
        switch (id) {
        case I_Write: case I_WriteLn: {
            auto* w = A.stmt<WriteStmt>();
            w->line = st.line;
            w->newline = id == I_WriteLn;
            if (accept(Tok::LParen)) {
                if (!at(Tok::RParen)) {
                    do {
                        WriteStmt::Item it;
                        it.e = parseExpr();
                        checkWritable(it.e);
                        if (accept(Tok::Colon)) {
                            it.width = coerce(parseExpr(), L.tInteger);
                            if (accept(Tok::Colon)) it.decimals = coerce(parseExpr(), L.tInteger);
                        }
                        w->items.push_back(it);
                    } while (accept(Tok::Comma));
                }
                expect(Tok::RParen);
            }
            w->prepare();
            return w;
        }
        case I_Inc: case I_Dec: {
            expect(Tok::LParen);
            auto* s = A.stmt<IncDec>();
            s->line = st.line;
            s->dec = id == I_Dec;
            s->var = parseExpr();
            if (!s->var->assignable() || !s->var->type->isOrdinal() || readOnlyTarget(s->var)) failAt(s->var, QStringLiteral("Variable required"));
            s->t = s->var->type;
            if (accept(Tok::Comma)) s->delta = coerceOrdinal(parseExpr());
            expect(Tok::RParen);
            return s;
        }
        case I_Break: case I_Continue:
            if (!loops) fail(QStringLiteral("BREAK or CONTINUE outside of loop"), st.line, st.col);
            return A.stmt<FlowStmt>(id == I_Break ? Flow::Break : Flow::Continue);
        case I_Exit: {
            if (accept(Tok::LParen)) {
                if (!accept(Tok::RParen)) {
                    Routine* r = routineStack.empty() ? nullptr : routineStack.back();
                    if (!r || !r->sig->result) fail(QStringLiteral("Exit with a value is only allowed in a function"), st.line, st.col);
                    Symbol* res = lookup(QStringLiteral("result"));
                    Expr* target = varExpr(res, st.line, st.col);
                    Expr* v = coerce(parseExpr(target->type), target->type);
                    expect(Tok::RParen);
                    auto* s = A.stmt<ExitValue>();
                    s->assign = makeAssign(target, v);
                    return s;
                }
            }
            return A.stmt<FlowStmt>(Flow::Exit);
        }
        default: {
            // The remaining statement intrinsics share the expression form.
            pos--;
            Expr* e = parseDesignator(false);
            auto* es = A.stmt<ExprStmt>();
            es->e = e;
            es->line = st.line;
            return es;
        }
        }
    }

    void checkWritable(Expr* e)
    {
        switch (e->type->kind) {
        case TK::Int: case TK::Bool: case TK::Char: case TK::Enum: case TK::Real: case TK::Str: case TK::Variant: return;
        default: failAt(e, QStringLiteral("Illegal type in Write/Writeln statement"));
        }
    }

    // ---- expressions --------------------------------------------------------------------

    Expr* condition(Expr* e)
    {
        if (e->type->kind == TK::Variant) return coerce(e, L.tBoolean);
        if (e->type->kind != TK::Bool) failAt(e, QStringLiteral("Type of expression must be BOOLEAN"));
        return e;
    }

    Expr* coerceOrdinal(Expr* e)
    {
        if (e->type->kind == TK::Variant) return coerce(e, L.tInt64);
        if (!e->type->isOrdinal()) failAt(e, QStringLiteral("Ordinal type required"));
        return e;
    }

    Value constValue(Expr* e)
    {
        if (e->isConstant()) return static_cast<ConstExpr*>(e)->v;
        if (!isConstTree(e)) failAt(e, QStringLiteral("Constant expression expected"));
        Machine m;
        m.lib = &L;
        std::atomic<bool> stop{false};
        m.stop = &stop;
        char probe;
        m.stackBase = &probe;
        try {
            return e->eval(m);
        } catch (ScriptError& err) {
            auto* ex = static_cast<ExceptionObj*>(err.exc.get());
            failAt(e, ex ? ex->message : QStringLiteral("Constant expression expected"));
        }
    }

    bool isConstTree(Expr* e) const { return constExprs.contains(e) || e->isConstant(); }
    // Marks an expression built only from constants.
    Expr* markConst(Expr* e, std::initializer_list<Expr*> parts)
    {
        for (Expr* p : parts) if (p && !isConstTree(p)) return e;
        constExprs.insert(e);
        return e;
    }

    Expr* parseExpr(Type* expected = nullptr)
    {
        Nest guard(nesting, *this);
        Type* savedExpected = expectedType;
        expectedType = expected;
        Expr* a = parseSimpleExpr();
        for (;;) {
            const Token& ot = cur();
            Op op;
            switch (ot.kind) {
            case Tok::Eq: op = Op::Eq; break;
            case Tok::Ne: op = Op::Ne; break;
            case Tok::Lt: op = Op::Lt; break;
            case Tok::Le: op = Op::Le; break;
            case Tok::Gt: op = Op::Gt; break;
            case Tok::Ge: op = Op::Ge; break;
            case Tok::KIn: {
                next();
                Expr* b = parseSimpleExpr();
                a = inExpr(a, b, ot);
                continue;
            }
            case Tok::KIs: {
                next();
                Type* ct = parseType();
                if (ct->kind != TK::Class || a->type->kind != TK::Class) fail(QStringLiteral("Class type expected"), ot.line, ot.col);
                auto* n = node<IsExpr>(L.tBoolean, ot);
                n->a = a; n->cls = ct->cls;
                a = n;
                continue;
            }
            default: expectedType = savedExpected; return a;
            }
            next();
            Expr* b = parseSimpleExpr();
            a = binary(op, a, b, ot);
        }
    }

    Expr* parseSimpleExpr()
    {
        Expr* a = parseTerm();
        for (;;) {
            const Token& ot = cur();
            Op op;
            if (ot.kind == Tok::Plus) op = Op::Add;
            else if (ot.kind == Tok::Minus) op = Op::Sub;
            else if (ot.kind == Tok::KOr) op = Op::Or;
            else if (ot.kind == Tok::KXor) op = Op::Xor;
            else return a;
            next();
            Expr* b = parseTerm();
            a = binary(op, a, b, ot);
        }
    }

    Expr* parseTerm()
    {
        Expr* a = parseFactor();
        for (;;) {
            const Token& ot = cur();
            Op op;
            switch (ot.kind) {
            case Tok::Star: op = Op::Mul; break;
            case Tok::Slash: op = Op::Div; break;
            case Tok::KDiv: op = Op::IDiv; break;
            case Tok::KMod: op = Op::Mod; break;
            case Tok::KAnd: op = Op::And; break;
            case Tok::KShl: op = Op::Shl; break;
            case Tok::KShr: op = Op::Shr; break;
            case Tok::KAs: {
                next();
                Type* ct = parseType();
                if (ct->kind != TK::Class || a->type->kind != TK::Class) fail(QStringLiteral("Class type expected"), ot.line, ot.col);
                auto* n = node<AsExpr>(ct, ot);
                n->a = a; n->cls = ct->cls;
                a = n;
                continue;
            }
            default: return a;
            }
            next();
            Expr* b = parseFactor();
            a = binary(op, a, b, ot);
        }
    }

    Expr* parseFactor()
    {
        Nest guard(nesting, *this);
        const Token& st = cur();
        switch (st.kind) {
        case Tok::Int: {
            next();
            Type* ty = (st.ival > INT32_MAX || st.ival < INT32_MIN) ? L.tInt64 : L.tInteger;
            return constant(ty, Value::fromInt(st.ival), st.line, st.col);
        }
        case Tok::Real: next(); return constant(L.tDouble, Value::fromReal(st.rval), st.line, st.col);
        case Tok::Str: {
            next();
            if (st.text.size() == 1) return constant(L.tChar, Value::fromInt(st.text[0].unicode(), VK::Char), st.line, st.col);
            return constant(L.tString, Value::fromStr(st.text), st.line, st.col);
        }
        case Tok::KNil: next(); return constant(L.tNil, Value(), st.line, st.col);
        case Tok::LParen: {
            next();
            Expr* e = parseExpr(expectedType);
            expect(Tok::RParen);
            return parsePostfix(e);
        }
        case Tok::KNot: {
            next();
            Expr* a = parseFactor();
            if (a->type->kind == TK::Variant) a = coerce(a, L.tBoolean);
            if (a->type->kind == TK::Bool) { auto* n = node<NotBool>(L.tBoolean, st); n->a = a; return markConst(n, {a}); }
            if (a->type->kind == TK::Int) { auto* n = node<NotInt>(a->type, st); n->a = a; return markConst(n, {a}); }
            failAt(a, QStringLiteral("Operator not applicable to this operand type"));
        }
        case Tok::Minus: case Tok::Plus: {
            next();
            Expr* a = parseFactor();
            if (a->type->kind == TK::Variant) a = coerce(a, L.tDouble);
            if (st.kind == Tok::Plus) return a;
            if (a->type->kind == TK::Int) {
                if (a->isConstant()) return constant(a->type, Value::fromInt(-static_cast<ConstExpr*>(a)->v.i), st.line, st.col);
                auto* n = node<NegInt>(a->type, st); n->a = a; return markConst(n, {a});
            }
            if (a->type->kind == TK::Real) {
                if (a->isConstant()) return constant(a->type, Value::fromReal(-static_cast<ConstExpr*>(a)->v.d), st.line, st.col);
                auto* n = node<NegReal>(a->type, st); n->a = a; return markConst(n, {a});
            }
            failAt(a, QStringLiteral("Operator not applicable to this operand type"));
        }
        case Tok::At: {
            next();
            const Token& nt = cur();
            Symbol* s = lookup(nt.text);
            if (!s || s->kind != Symbol::Routines) fail(QStringLiteral("Routine expected"), nt.line, nt.col);
            next();
            return procValue(s, nt, expectedType);
        }
        case Tok::LBracket: {
            next();
            auto* sc = node<SetCons>(L.tVoid, st);
            bool allConst = true;
            if (!at(Tok::RBracket)) {
                do {
                    SetCons::Item it{parseExpr(), nullptr};
                    if (accept(Tok::DotDot)) it.hi = parseExpr();
                    allConst = allConst && isConstTree(it.lo) && (!it.hi || isConstTree(it.hi));
                    sc->items.push_back(it);
                } while (accept(Tok::Comma));
            }
            expect(Tok::RBracket);
            // Typed by use: a set, an open array or an array of const (see coerce).
            sc->type = setConsType(sc);
            sc->cat = Cat::Other;
            if (allConst) constExprs.insert(sc);
            return sc;
        }
        case Tok::Ident: case Tok::KString:
            return parseDesignator(false);
        default:
            fail(QStringLiteral("Expression expected but %1 found").arg(found()));
        }
    }

    Type* setConsType(SetCons* sc)
    {
        Type* el = sc->items.empty() ? L.tVoid : sc->items[0].lo->type;
        Type* s = A.type(TK::Set);
        s->elem = el;
        s->name = QStringLiteral("<constructor>");
        return s;
    }

    Expr* inExpr(Expr* a, Expr* b, const Token& ot)
    {
        a = coerceOrdinal(a);
        if (b->type->kind != TK::Set) failAt(b, QStringLiteral("Set type expected"));
        if (auto* sc = dynamic_cast<SetCons*>(b)) for (auto& it : sc->items) { it.lo = coerceOrdinal(it.lo); if (it.hi) it.hi = coerceOrdinal(it.hi); }
        auto* n = node<InSet>(L.tBoolean, ot);
        n->elem = a; n->set = b;
        return markConst(n, {a, b});
    }

    static bool isNumeric(const Type* t) { return t->kind == TK::Int || t->kind == TK::Real; }
    Type* intResult(const Type* a, const Type* b) const
    {
        if ((a->bits == 64 || (a->bits == 32 && !a->isSigned)) || (b->bits == 64 || (b->bits == 32 && !b->isSigned))) return L.tInt64;
        return L.tInteger;
    }

    template <template <Op> class N> Expr* cmpNode(Op op, Expr* a, Expr* b, const Token& ot)
    {
        Expr* r;
        switch (op) {
        case Op::Eq: { auto* n = node<N<Op::Eq>>(L.tBoolean, ot); n->a = a; n->b = b; r = n; break; }
        case Op::Ne: { auto* n = node<N<Op::Ne>>(L.tBoolean, ot); n->a = a; n->b = b; r = n; break; }
        case Op::Lt: { auto* n = node<N<Op::Lt>>(L.tBoolean, ot); n->a = a; n->b = b; r = n; break; }
        case Op::Le: { auto* n = node<N<Op::Le>>(L.tBoolean, ot); n->a = a; n->b = b; r = n; break; }
        case Op::Gt: { auto* n = node<N<Op::Gt>>(L.tBoolean, ot); n->a = a; n->b = b; r = n; break; }
        default: { auto* n = node<N<Op::Ge>>(L.tBoolean, ot); n->a = a; n->b = b; r = n; break; }
        }
        return markConst(r, {a, b});
    }

    Expr* intNode(Op op, Expr* a, Expr* b, Type* ty, const Token& ot)
    {
        Expr* r;
#define MLR_INT_OP(O) case Op::O: { auto* n = node<IntBin<Op::O>>(ty, ot); n->a = a; n->b = b; r = n; break; }
        switch (op) {
            MLR_INT_OP(Add) MLR_INT_OP(Sub) MLR_INT_OP(Mul) MLR_INT_OP(IDiv) MLR_INT_OP(Mod) MLR_INT_OP(And)
            MLR_INT_OP(Or) MLR_INT_OP(Xor) MLR_INT_OP(Shl) MLR_INT_OP(Shr) MLR_INT_OP(Eq) MLR_INT_OP(Ne)
            MLR_INT_OP(Lt) MLR_INT_OP(Le) MLR_INT_OP(Gt) MLR_INT_OP(Ge)
        default: failAt(a, QStringLiteral("Operator not applicable to this operand type"));
        }
#undef MLR_INT_OP
        return markConst(r, {a, b});
    }

    Expr* binary(Op op, Expr* a, Expr* b, const Token& ot)
    {
        TK ka = a->type->kind, kb = b->type->kind;
        bool cmp = op >= Op::Eq;
        if (ka == TK::Variant || kb == TK::Variant) {
            auto* n = node<VariantBin>(cmp ? L.tBoolean : L.tVariant, ot);
            n->a = coerce(a, L.tVariant); n->b = coerce(b, L.tVariant); n->op = op;
            return markConst(n, {a, b});
        }
        // Booleans
        if (ka == TK::Bool && kb == TK::Bool) {
            if (op == Op::And) { auto* n = node<AndThen>(L.tBoolean, ot); n->a = a; n->b = b; return markConst(n, {a, b}); }
            if (op == Op::Or) { auto* n = node<OrElse>(L.tBoolean, ot); n->a = a; n->b = b; return markConst(n, {a, b}); }
            if (op == Op::Xor) { auto* n = node<BoolXor>(L.tBoolean, ot); n->a = a; n->b = b; return markConst(n, {a, b}); }
            if (cmp) return intNode(op, a, b, L.tBoolean, ot);
            failAt(a, QStringLiteral("Operator not applicable to this operand type"));
        }
        // Strings and characters
        bool sa = ka == TK::Str || ka == TK::Char, sb = kb == TK::Str || kb == TK::Char;
        if (sa && sb && (ka == TK::Str || kb == TK::Str || op == Op::Add)) {
            Expr* x = coerce(a, L.tString);
            Expr* y = coerce(b, L.tString);
            if (op == Op::Add) {
                auto* n = node<StrConcat>(L.tString, ot);
                if (auto* c = dynamic_cast<StrConcat*>(x); c && !constExprs.contains(c)) n->parts = c->parts;
                else n->parts.push_back(x);
                n->parts.push_back(y);
                return markConst(n, {a, b});
            }
            if (cmp) return cmpNode<StrCmp>(op, x, y, ot);
            failAt(a, QStringLiteral("Operator not applicable to this operand type"));
        }
        if (ka == TK::Char && kb == TK::Char && cmp) return intNode(op, a, b, L.tBoolean, ot);
        if (ka == TK::Enum && kb == TK::Enum && cmp) {
            if (!sameType(a->type, b->type)) failAt(b, incompatible(a->type, b->type));
            return intNode(op, a, b, L.tBoolean, ot);
        }
        // Numbers
        if (isNumeric(a->type) && isNumeric(b->type)) {
            if (ka == TK::Int && kb == TK::Int && op == Op::Shr && a->type->bits <= 32) {
                auto* n = node<ShrNarrow>(L.tInt64, ot);
                n->a = a; n->b = b;
                return markConst(n, {a, b});
            }
            if (ka == TK::Int && kb == TK::Int && op != Op::Div) return intNode(op, a, b, cmp ? L.tBoolean : intResult(a->type, b->type), ot);
            if (op == Op::IDiv || op == Op::Mod || op == Op::And || op == Op::Or || op == Op::Xor || op == Op::Shl || op == Op::Shr)
                failAt(a, QStringLiteral("Operator not applicable to this operand type"));
            Expr* x = coerce(a, L.tDouble);
            Expr* y = coerce(b, L.tDouble);
            if (cmp) return cmpNode<RealCmp>(op, x, y, ot);
            Expr* r;
            switch (op) {
            case Op::Add: { auto* n = node<RealBin<Op::Add>>(L.tDouble, ot); n->a = x; n->b = y; r = n; break; }
            case Op::Sub: { auto* n = node<RealBin<Op::Sub>>(L.tDouble, ot); n->a = x; n->b = y; r = n; break; }
            case Op::Mul: { auto* n = node<RealBin<Op::Mul>>(L.tDouble, ot); n->a = x; n->b = y; r = n; break; }
            default: { auto* n = node<RealBin<Op::Div>>(L.tDouble, ot); n->a = x; n->b = y; r = n; break; }
            }
            return markConst(r, {a, b});
        }
        // Sets
        if (ka == TK::Set && kb == TK::Set) {
            if (op == Op::Add || op == Op::Sub || op == Op::Mul) {
                auto* n = node<SetBin>(a->type->name == QLatin1String("<constructor>") ? b->type : a->type, ot);
                n->a = a; n->b = b; n->op = op;
                return markConst(n, {a, b});
            }
            if (op == Op::Eq || op == Op::Ne || op == Op::Le || op == Op::Ge) {
                auto* n = node<SetCmp>(L.tBoolean, ot);
                n->a = a; n->b = b; n->op = op;
                return markConst(n, {a, b});
            }
        }
        // References
        auto isRef = [](TK k) { return k == TK::Class || k == TK::Nil || k == TK::Proc || k == TK::ClassRef || k == TK::Pointer || k == TK::DynArray; };
        if (isRef(ka) && isRef(kb) && (op == Op::Eq || op == Op::Ne)) {
            if (ka == TK::ClassRef || kb == TK::ClassRef) {
                Expr* x = ka == TK::Nil ? constant(L.tInteger, Value::fromInt(0)) : a;
                Expr* y = kb == TK::Nil ? constant(L.tInteger, Value::fromInt(0)) : b;
                auto* n = node<IntBin<Op::Eq>>(L.tBoolean, ot);
                n->a = x; n->b = y;
                if (op == Op::Eq) return n;
                auto* nn = node<NotBool>(L.tBoolean, ot); nn->a = n; return nn;
            }
            auto* n = node<RefCmp>(L.tBoolean, ot);
            n->a = a; n->b = b; n->equal = op == Op::Eq;
            return n;
        }
        fail(incompatible(a->type, b->type), ot.line, ot.col);
    }

    // ---- designators and calls ------------------------------------------------------------

    Expr* parseDesignator(bool statementStart)
    {
        const Token& st = cur();
        if (at(Tok::KString)) {
            next();
            expect(Tok::LParen);
            Expr* e = parseExpr();
            expect(Tok::RParen);
            return parsePostfix(typecast(e, L.tString, st));
        }
        QString name = ident();
        if (!withs.empty())
            if (Expr* m = withMember(name, st)) return parsePostfix(m);
        Symbol* s = lookup(name);
        if (!s) fail(QStringLiteral("Undeclared identifier: '%1'").arg(st.raw), st.line, st.col);
        Expr* e = nullptr;
        switch (s->kind) {
        case Symbol::Var: e = varExpr(s, st.line, st.col); break;
        case Symbol::Const: e = constant(s->type, s->constValue, st.line, st.col); break;
        case Symbol::HostVar: {
            auto* h = node<HostVarExpr>(s->type, st);
            h->hv = s->hostVar;
            e = h;
            break;
        }
        case Symbol::TypeName:
            if (at(Tok::LParen)) {
                next();
                Expr* a = parseExpr();
                expect(Tok::RParen);
                e = typecast(a, s->type, st);
            } else if (s->type->kind == TK::Class) {
                auto* c = node<ClassRefConst>(s->type->cls->refType, st);
                c->cls = s->type->cls;
                e = c;
            } else fail(QStringLiteral("Expression expected but type '%1' found").arg(st.raw), st.line, st.col);
            break;
        case Symbol::Routines: {
            // Assigning to the function's own name sets its result.
            if (statementStart && at(Tok::Assign)) {
                for (Routine* r : routineStack)
                    for (Routine* o : s->overloads)
                        if (o == r && r->sig->result) {
                            Symbol* res = lookup(QStringLiteral("result"));
                            if (r == routineStack.back() && res) return varExpr(res, st.line, st.col);
                        }
            }
            if (!at(Tok::LParen) && expectedType && expectedType->kind == TK::Proc) return procValue(s, st, expectedType);
            e = parseCall(s, st);
            break;
        }
        case Symbol::Intrinsic:
            e = parseIntrinsic(s->intrinsic, st);
            break;
        }
        return parsePostfix(e);
    }

    Expr* procValue(Symbol* s, const Token& st, Type* expected)
    {
        Routine* r = s->overloads[0];
        if (expected && expected->kind == TK::Proc)
            for (Routine* o : s->overloads) if (sameSignature(*o->sig, *expected->sig)) r = o;
        // A nested routine needs its enclosing routine's frame, which a routine value could
        // outlive.
        if (r->level > 1) fail(QStringLiteral("Local procedure/function '%1' assigned to procedure variable").arg(r->name), st.line, st.col);
        ++scriptCalls;
        auto* p = node<ProcValue>(L.tVoid, st);
        Type* pt = A.type(TK::Proc, QStringLiteral("<routine>"));
        pt->sig = r->sig;
        setType(p, expected && expected->kind == TK::Proc ? expected : pt);
        p->r = r;
        if (expected && expected->kind == TK::Proc && !sameSignature(*r->sig, *expected->sig))
            fail(QStringLiteral("Incompatible types: '%1' and '%2'").arg(r->name, typeName(expected)), st.line, st.col);
        return p;
    }

    Expr* typecast(Expr* a, Type* to, const Token& st)
    {
        if (to->kind == TK::Variant || a->type->kind == TK::Variant) return coerce(a, to);
        if (to->isOrdinal() && (a->type->isOrdinal())) {
            auto* w = node<WrapInt>(to, st);
            w->a = a;
            return markConst(w, {a});
        }
        if (to->kind == TK::Str && (a->type->kind == TK::Str || a->type->kind == TK::Char)) return coerce(a, to);
        if (to->kind == TK::Real && isNumeric(a->type)) return coerce(a, to);
        // TClass(P) of a Pointer is checked like `as`: lists of pointers hold instances.
        if (to->kind == TK::Class && (a->type->kind == TK::Class || a->type->kind == TK::Pointer)) {
            auto* n = node<AsExpr>(to, st);
            n->a = a; n->cls = to->cls;
            return n;
        }
        return coerce(a, to);
    }

    Expr* parsePostfix(Expr* e)
    {
        for (;;) {
            const Token& st = cur();
            if (at(Tok::Dot)) {
                next();
                const Token& mt = cur();
                QString member = ident();
                e = memberAccess(e, member, mt);
                continue;
            }
            if (at(Tok::LBracket)) {
                TK k = e->type->kind;
                if (k == TK::Class && e->type->cls->findDefaultProperty()) {
                    auto prop = e->type->cls->findDefaultProperty();
                    e = propertyRead(e, prop.get(), st);
                    continue;
                }
                if (k != TK::Str && k != TK::Array && k != TK::DynArray && k != TK::OpenArray) break;
                next();
                do {
                    const Token& it = cur();
                    Expr* idx = coerceOrdinal(parseExpr());
                    if (e->type->kind == TK::Str) {
                        auto* n = node<StrIndex>(L.tChar, it);
                        n->s = e; n->idx = idx;
                        e = markConst(n, {e, idx});
                    } else if (e->type->kind == TK::Array || e->type->kind == TK::DynArray || e->type->kind == TK::OpenArray) {
                        auto* n = node<ArrayIndex>(e->type->elem, it);
                        n->arr = e; n->idx = idx;
                        n->lo = e->type->kind == TK::Array ? e->type->lo : 0;
                        if (e->type->kind == TK::Array && e->type->index && e->type->index->kind != TK::Int && !sameType(e->type->index, idx->type) && !(e->type->index->elem && sameType(e->type->index->elem, idx->type)))
                            failAt(idx, incompatible(idx->type, e->type->index));
                        e = n;
                    } else failAt(e, QStringLiteral("Array type required"));
                } while (accept(Tok::Comma));
                expect(Tok::RBracket);
                continue;
            }
            if (at(Tok::LParen) && e->type->kind == TK::Proc) {
                ++scriptCalls;
                auto* n = node<ProcVarCall>(e->type->sig->result ? e->type->sig->result : L.tVoid, st);
                n->proc = e;
                n->args = parseArgs(*e->type->sig, st);
                e = n;
                continue;
            }
            if (at(Tok::Caret)) { next(); continue; }
            break;
        }
        return e;
    }

    Expr* memberAccess(Expr* e, const QString& member, const Token& mt)
    {
        Type* ty = e->type;
        if (ty->kind == TK::Record) {
            for (size_t i = 0; i < ty->fields.size(); ++i)
                if (ty->fields[i].name == member) {
                    auto* f = node<FieldExpr>(ty->fields[i].type, mt);
                    f->rec = e; f->index = int(i);
                    return markConst(f, {e});
                }
            fail(QStringLiteral("Undeclared identifier: '%1'").arg(mt.raw), mt.line, mt.col);
        }
        if (ty->kind == TK::Class || ty->kind == TK::ClassRef) {
            bool onClass = ty->kind == TK::ClassRef;
            ClassInfo* cls = ty->cls;
            if (auto prop = cls->findProperty(member)) {
                if (onClass) fail(QStringLiteral("Property needs an instance: '%1'").arg(mt.raw), mt.line, mt.col);
                return propertyRead(e, prop.get(), mt);
            }
            const auto* methods = cls->findMethods(member);
            if (!methods) fail(QStringLiteral("Undeclared identifier: '%1'").arg(mt.raw), mt.line, mt.col);
            std::vector<const Signature*> sigs;
            std::vector<const HostMethod*> cands;
            for (const auto& m : *methods) {
                if (onClass && !m->isClassMethod) continue;
                sigs.push_back(m->sig.get());
                cands.push_back(m.get());
            }
            if (cands.empty()) fail(QStringLiteral("Method needs an instance: '%1'").arg(mt.raw), mt.line, mt.col);
            std::vector<Expr*> raw = parseRawArgs(sigs, mt);
            int pick = chooseOverload(sigs, raw, mt);
            const HostMethod* hm = cands[size_t(pick)];
            Type* rt = hm->isConstructor ? (onClass ? cls->type : cls->type) : (hm->sig->result ? hm->sig->result : L.tVoid);
            ++scriptCalls;
            auto* n = node<MethodCall>(rt, mt);
            n->self = e;
            n->onClass = onClass;
            n->staticClass = cls;
            n->method = hm;
            n->args = bindArgs(*hm->sig, raw, mt);
            if (hm->isConstructor && !onClass) fail(QStringLiteral("Constructors are called on the class"), mt.line, mt.col);
            return n;
        }
        fail(QStringLiteral("Record, object or class type required"), mt.line, mt.col);
    }

    Expr* propertyRead(Expr* self, const HostProperty* prop, const Token& mt)
    {
        auto* n = node<MethodCall>(prop->type, mt);
        n->self = self;
        n->staticClass = self->type->cls;
        n->prop = prop;
        if (!prop->indexParams.empty()) {
            expect(Tok::LBracket);
            Signature sig;
            sig.params = prop->indexParams;
            std::vector<Expr*> raw;
            do { raw.push_back(parseExpr()); } while (accept(Tok::Comma));
            expect(Tok::RBracket);
            if (raw.size() != sig.params.size()) fail(QStringLiteral("Wrong number of index arguments"), mt.line, mt.col);
            n->args = bindArgs(sig, raw, mt);
        }
        if (!prop->getter) {
            // Write-only: only an assignment may follow.
            if (!at(Tok::Assign)) fail(QStringLiteral("Cannot read a write-only property"), mt.line, mt.col);
        }
        return n;
    }

    std::vector<Expr*> parseRawArgs(const std::vector<const Signature*>& sigs, const Token& st)
    {
        std::vector<Expr*> raw;
        if (!accept(Tok::LParen)) return raw;
        if (accept(Tok::RParen)) return raw;
        do {
            size_t i = raw.size();
            Type* hint = nullptr;
            for (const Signature* s : sigs)
                if (i < s->params.size()) { hint = s->params[i].type; break; }
            raw.push_back(parseExpr(hint));
        } while (accept(Tok::Comma));
        expect(Tok::RParen);
        return raw;
    }

    // How well an argument fits a parameter: -1 not at all, higher is better.
    int fit(Expr* e, const Param& p) const
    {
        Type* a = e->type;
        Type* t = p.type;
        if (p.mode == Param::Var || p.mode == Param::Out) {
            if (!e->assignable()) return -1;
            if (t->kind == TK::OpenArray && (a->kind == TK::DynArray || a->kind == TK::Array || a->kind == TK::OpenArray))
                return sameType(a->elem, t->elem) ? 10 : -1;
            return sameType(a, t) || (a->kind == TK::Int && t->kind == TK::Int && a->bits == t->bits) ? 10 : -1;
        }
        if (sameType(a, t)) return 10;
        if (a->kind == TK::Int && t->kind == TK::Int) return 8;
        if (a->kind == TK::Char && t->kind == TK::Str) return 6;
        if (a->kind == TK::Int && t->kind == TK::Real) return 5;
        if (t->kind == TK::Variant) return 2;
        if (a->kind == TK::Variant) return 1;
        return assignCompatible(a, t) ? 4 : -1;
    }

    int chooseOverload(const std::vector<const Signature*>& sigs, std::vector<Expr*>& raw, const Token& st)
    {
        int best = -1, bestScore = -1;
        for (size_t i = 0; i < sigs.size(); ++i) {
            const Signature* s = sigs[i];
            if (raw.size() > s->params.size()) continue;
            bool ok = true;
            int score = 0;
            for (size_t k = 0; k < s->params.size(); ++k) {
                if (k >= raw.size()) { if (!s->params[k].hasDefault) { ok = false; break; } continue; }
                int f = fit(raw[k], s->params[k]);
                if (f < 0) { ok = false; break; }
                score += f;
            }
            if (ok && score > bestScore) { best = int(i); bestScore = score; }
        }
        if (best < 0) {
            if (sigs.size() == 1) {
                const Signature* s = sigs[0];
                size_t required = 0;
                for (const Param& p : s->params) if (!p.hasDefault) ++required;
                if (raw.size() < required) fail(QStringLiteral("Not enough actual parameters"), st.line, st.col);
                if (raw.size() > s->params.size()) fail(QStringLiteral("Too many actual parameters"), st.line, st.col);
                for (size_t k = 0; k < raw.size(); ++k) {
                    const Param& p = s->params[k];
                    if ((p.mode == Param::Var || p.mode == Param::Out) && !raw[k]->assignable()) failAt(raw[k], QStringLiteral("Variable required"));
                    if (fit(raw[k], p) < 0) failAt(raw[k], incompatible(raw[k]->type, p.type));
                }
            }
            fail(QStringLiteral("There is no overloaded version that can be called with these arguments"), st.line, st.col);
        }
        return best;
    }

    std::vector<Arg> bindArgs(const Signature& sig, std::vector<Expr*>& raw, const Token& st)
    {
        std::vector<Arg> out;
        for (size_t k = 0; k < sig.params.size(); ++k) {
            const Param& p = sig.params[k];
            Arg a;
            a.mode = p.mode;
            if (k < raw.size()) {
                if (p.mode == Param::Var || p.mode == Param::Out) {
                    if (readOnlyTarget(raw[k])) failAt(raw[k], QStringLiteral("Variable required"));
                    a.e = raw[k];
                } else a.e = coerce(raw[k], p.type);
            } else {
                a.e = constant(p.type, p.defaultValue, st.line, st.col);
            }
            a.copy = a.e->type->isValueAggregate() && p.mode == Param::ByValue;
            out.push_back(a);
        }
        return out;
    }

    std::vector<Arg> parseArgs(const Signature& sig, const Token& st)
    {
        std::vector<const Signature*> sigs{&sig};
        std::vector<Expr*> raw = parseRawArgs(sigs, st);
        chooseOverload(sigs, raw, st);
        return bindArgs(sig, raw, st);
    }

    Expr* parseCall(Symbol* s, const Token& st)
    {
        std::vector<const Signature*> sigs;
        for (Routine* r : s->overloads) sigs.push_back(r->sig.get());
        std::vector<Expr*> raw = parseRawArgs(sigs, st);
        int pick = chooseOverload(sigs, raw, st);
        Routine* r = s->overloads[size_t(pick)];
        Type* rt = r->sig->result ? r->sig->result : L.tVoid;
        if (r->host) {
            auto* n = node<HostRoutineCall>(rt, st);
            n->fn = &r->host;
            n->params = &r->sig->params;
            n->args = bindArgs(*r->sig, raw, st);
            return n;
        }
        ++scriptCalls;
        auto* n = node<ScriptCall>(rt, st);
        n->r = r;
        n->args = bindArgs(*r->sig, raw, st);
        return n;
    }

    Expr* parseIntrinsic(int id, const Token& st)
    {
        IntrinsicParser ip{st, *this};
        return buildIntrinsic(id, ip);
    }

public:
    // ---- services for the intrinsic builders ---------------------------------------------

    struct IntrinsicParser {
        const Token& st;
        Compiler& c;
    };
    Expr* buildIntrinsic(int id, IntrinsicParser& ip);
    std::vector<Expr*> intrinsicArgs()
    {
        std::vector<Expr*> args;
        if (!accept(Tok::LParen)) return args;
        if (accept(Tok::RParen)) return args;
        do { args.push_back(parseExpr()); } while (accept(Tok::Comma));
        expect(Tok::RParen);
        return args;
    }
    Type* tryParseTypeArg()
    {
        // High(Integer), Low(TEnum), SizeOf(T): a type name as argument.
        if (at(Tok::LParen) && peek(1).kind == Tok::Ident && peek(2).kind == Tok::RParen) {
            Symbol* s = lookup(peek(1).text);
            if (s && s->kind == Symbol::TypeName) { next(); next(); next(); return s->type; }
        }
        return nullptr;
    }

    Expr* coerce(Expr* e, Type* to)
    {
        Type* from = e->type;
        if (from == to || sameType(from, to)) return e;
        if (to->kind == TK::Variant) {
            if (from->kind == TK::Void) failAt(e, QStringLiteral("Expression has no value"));
            if (auto* sc = dynamic_cast<SetCons*>(e)) { (void)sc; }
            auto* v = A.expr<ToVariant>();
            setType(v, L.tVariant); v->line = e->line; v->col = e->col; v->a = e;
            return markConst(v, {e});
        }
        if (from->kind == TK::Variant) {
            auto* v = A.expr<FromVariant>();
            setType(v, to); v->line = e->line; v->col = e->col; v->a = e;
            return markConst(v, {e});
        }
        switch (to->kind) {
        case TK::Int:
            if (from->kind == TK::Int) return e;
            break;
        case TK::Real:
            if (from->kind == TK::Real) return e;
            if (from->kind == TK::Int) {
                if (e->isConstant()) return constant(to, Value::fromReal(double(static_cast<ConstExpr*>(e)->v.i)), e->line, e->col);
                auto* n = A.expr<IntToReal>(); setType(n, to); n->line = e->line; n->col = e->col; n->a = e;
                return markConst(n, {e});
            }
            break;
        case TK::Str:
            if (from->kind == TK::Char) {
                if (e->isConstant()) return constant(L.tString, Value::fromStr(QString(QChar(char16_t(static_cast<ConstExpr*>(e)->v.i)))), e->line, e->col);
                auto* n = A.expr<CharToStr>(); setType(n, L.tString); n->line = e->line; n->col = e->col; n->a = e;
                return markConst(n, {e});
            }
            break;
        case TK::Char:
        case TK::Bool:
        case TK::Enum:
            if (from->kind == to->kind && (to->kind != TK::Enum || sameType(from, to))) return e;
            break;
        case TK::Set:
            if (auto* sc = dynamic_cast<SetCons*>(e)) {
                for (auto& it : sc->items) {
                    it.lo = coerce(it.lo, to->elem);
                    if (it.hi) it.hi = coerce(it.hi, to->elem);
                }
                setType(sc, to);
                return e;
            }
            if (from->kind == TK::Set && (sameType(from->elem, to->elem) || (from->elem->kind == to->elem->kind && to->elem->kind != TK::Enum))) return e;
            break;
        case TK::OpenArray: case TK::DynArray:
            if (auto* sc = dynamic_cast<SetCons*>(e)) {
                auto* ac = A.expr<ArrayCons>();
                setType(ac, to); ac->line = e->line; ac->col = e->col;
                for (auto& it : sc->items) {
                    if (it.hi) failAt(it.lo, QStringLiteral("Ranges are not allowed in array constructors"));
                    ac->items.push_back(coerce(it.lo, to->elem));
                }
                return ac;
            }
            if ((from->kind == TK::DynArray || from->kind == TK::OpenArray || (from->kind == TK::Array && to->kind == TK::OpenArray))
                && sameType(from->elem, to->elem))
                return e;
            if (from->kind == TK::Nil && to->kind == TK::DynArray) return constant(to, Value(), e->line, e->col);
            break;
        case TK::ArrayOfConst:
            if (auto* sc = dynamic_cast<SetCons*>(e)) {
                auto* ac = A.expr<ArrayCons>();
                setType(ac, to); ac->line = e->line; ac->col = e->col;
                for (auto& it : sc->items) {
                    if (it.hi) failAt(it.lo, QStringLiteral("Ranges are not allowed in array constructors"));
                    ac->items.push_back(coerce(it.lo, L.tVariant));
                }
                return markConst(ac, {});
            }
            if (from->kind == TK::ArrayOfConst) return e;
            break;
        case TK::Class:
            if (from->kind == TK::Nil) return constant(to, Value(), e->line, e->col);
            if (from->kind == TK::Class && from->cls->inheritsFrom(to->cls)) return e;
            break;
        case TK::ClassRef:
            if (from->kind == TK::Nil) return constant(to, Value(), e->line, e->col);
            if (from->kind == TK::ClassRef && from->cls->inheritsFrom(to->cls)) return e;
            break;
        case TK::Proc:
            if (from->kind == TK::Nil) return constant(to, Value(), e->line, e->col);
            if (from->kind == TK::Proc && sameSignature(*from->sig, *to->sig)) return e;
            break;
        case TK::Pointer:
            if (from->kind == TK::Nil || from->kind == TK::Class || from->kind == TK::Pointer || from->kind == TK::Proc) return e;
            break;
        default:
            break;
        }
        failAt(e, incompatible(from, to));
    }

    bool assignCompatible(Type* from, Type* to) const
    {
        if (sameType(from, to)) return true;
        if (to->kind == TK::Variant || from->kind == TK::Variant) return true;
        if (to->kind == TK::Int && from->kind == TK::Int) return true;
        if (to->kind == TK::Real && (from->kind == TK::Int || from->kind == TK::Real)) return true;
        if (to->kind == TK::Str && (from->kind == TK::Char || from->kind == TK::Str)) return true;
        if ((to->kind == TK::Class || to->kind == TK::ClassRef || to->kind == TK::Proc || to->kind == TK::DynArray || to->kind == TK::Pointer) && from->kind == TK::Nil) return true;
        if (to->kind == TK::Class && from->kind == TK::Class) return from->cls->inheritsFrom(to->cls);
        if (to->kind == TK::ClassRef && from->kind == TK::ClassRef) return from->cls->inheritsFrom(to->cls);
        if (to->kind == TK::Set && from->kind == TK::Set) return true;
        if ((to->kind == TK::OpenArray || to->kind == TK::ArrayOfConst || to->kind == TK::DynArray) && from->kind == TK::Set && from->name == QLatin1String("<constructor>")) return true;
        if (to->kind == TK::OpenArray && (from->kind == TK::Array || from->kind == TK::DynArray || from->kind == TK::OpenArray)) return sameType(from->elem, to->elem);
        if (to->kind == TK::Proc && from->kind == TK::Proc) return sameSignature(*from->sig, *to->sig);
        if (to->kind == TK::Pointer) return from->kind == TK::Class || from->kind == TK::Pointer;
        return false;
    }

    static bool sameType(const Type* a, const Type* b)
    {
        if (a == b) return true;
        if (!a || !b || a->kind != b->kind) return false;
        switch (a->kind) {
        case TK::Int: return a->bits == b->bits && a->isSigned == b->isSigned;
        case TK::Bool: case TK::Char: case TK::Real: case TK::Str: case TK::Variant: case TK::Nil: case TK::Pointer:
        case TK::ArrayOfConst: case TK::Void:
            return true;
        case TK::Enum: return (a->elem ? a->elem : a) == (b->elem ? b->elem : b);
        case TK::DynArray: case TK::OpenArray: return sameType(a->elem, b->elem);
        case TK::Set: return sameType(a->elem, b->elem) || (a->elem->elem && a->elem->elem == b->elem) || (b->elem->elem && b->elem->elem == a->elem);
        case TK::Class: case TK::ClassRef: return a->cls == b->cls;
        case TK::Proc: return sameSignature(*a->sig, *b->sig);
        default: return false;
        }
    }

    static QString typeName(const Type* t)
    {
        if (!t->name.isEmpty() && t->name != QLatin1String("<constructor>")) return t->name;
        switch (t->kind) {
        case TK::Int: return QStringLiteral("Integer");
        case TK::Enum: return QStringLiteral("Enumeration");
        case TK::Set: return QStringLiteral("Set");
        case TK::Array: return QStringLiteral("Array");
        case TK::DynArray: return QStringLiteral("Dynamic array");
        case TK::OpenArray: return QStringLiteral("Open array");
        case TK::Record: return QStringLiteral("Record");
        case TK::Proc: return QStringLiteral("Procedural type");
        case TK::Void: return QStringLiteral("untyped");
        default: return QStringLiteral("?");
        }
    }
    static QString incompatible(const Type* a, const Type* b)
    {
        return QStringLiteral("Incompatible types: '%1' and '%2'").arg(typeName(a), typeName(b));
    }

    [[noreturn]] void failExpr(const Expr* e, const QString& msg) const { failAt(e, msg); }
    [[noreturn]] void failHere(const QString& msg) const { fail(msg); }
    Library::Impl& lib() { return L; }
    Arena& arena() { return A; }
    template <class N> N* makeNode(Type* ty, const Token& at) { return node<N>(ty, at); }
    Expr* makeConst(Type* ty, Value v, const Token& at) { return constant(ty, std::move(v), at.line, at.col); }
    Expr* constMark(Expr* e, std::vector<Expr*> parts)
    {
        for (Expr* p : parts) if (!isConstTree(p)) return e;
        constExprs.insert(e);
        return e;
    }
    bool readOnly(Expr* e) const { return readOnlyTarget(e); }
    void setExprType(Expr* e, Type* ty) { setType(e, ty); }

private:
    Library::Impl& L;
    Arena& A;
    std::vector<Token> t;
    size_t pos = 0;
    Program::Impl* P;
    std::vector<Scope> scopes;
    int level = 0;
    int* slotCount = nullptr;
    std::vector<std::pair<int, Type*>>* inits = nullptr;
    std::vector<Stmt*> routineInitStmts;
    std::vector<std::pair<int, Expr*>> pendingGlobalInits;
    std::vector<std::pair<Symbol*, Expr*>> constInits;
    std::vector<Routine*> routineStack;
    std::vector<Routine*> declared;
    std::vector<Expr*> readOnlyVars;
    std::vector<Expr*> withs;
    int scriptCalls = 0;   // calls that may run script code, made so far
    QSet<Expr*> constExprs;
    Type* expectedType = nullptr;
    QString pendingTypeName;
    int loops = 0;
    int nesting = 0;
    bool libMode = false;

public:
    // Global initialisers run first in the main block.
    void prependGlobalInits()
    {
        if (!P || !P->main) return;
        std::vector<Stmt*> pre;
        for (auto& [slot, e] : pendingGlobalInits) {
            Symbol tmp;
            tmp.kind = Symbol::Var; tmp.level = 0; tmp.slot = slot; tmp.type = e->type;
            Expr* v = varExpr(&tmp, e->line, e->col);
            for (auto& [s, ce] : constInits) if (s->slot == slot && s->level == 0) setType(v, s->type);
            pre.push_back(makeAssign(v, e));
        }
        P->main->list.insert(P->main->list.begin(), pre.begin(), pre.end());
    }
};

#include "libs/platform/script/ScriptIntrinsicsBuild.inc"

} // namespace

void compileModule(Program::Impl& prog, const QString& module, const QString& source, bool page)
{
    std::vector<Token> toks;
    try {
        toks = tokenize(source, page);
    } catch (const LexError& e) {
        throw CompileError{e.message, e.line, e.col};
    }
    Compiler c(*prog.lib.impl(), *prog.arena, std::move(toks), &prog);
    c.compileProgram(page);
    c.prependGlobalInits();
}

HeaderInfo parseHeader(Library::Impl& lib, const QString& header)
{
    std::vector<Token> toks;
    try {
        toks = tokenize(header, false);
    } catch (const LexError& e) {
        throw CompileError{e.message, e.line, e.col};
    }
    Compiler c(lib, lib.arena, std::move(toks), nullptr);
    return c.header();
}

void parseLibraryDeclarations(Library::Impl& lib, const QString& text, bool constants)
{
    std::vector<Token> toks;
    try {
        toks = tokenize(text, false);
    } catch (const LexError& e) {
        throw CompileError{e.message, e.line, e.col};
    }
    Compiler c(lib, lib.arena, std::move(toks), nullptr);
    c.libraryDeclarations(constants);
}

} // namespace mlr::script
