// TComponent (owning its components), TCollection with its items, and the filer and action
// classes that scripts only name.
//
// An owner holds its components and a collection its items; the way back (Owner,
// Collection) is a plain pointer that the owner clears when it goes, so a forgotten owner is
// released although its components point at it. Destroying (Free) an owner destroys what it
// owns, as the run-time library does; an owner merely forgotten lets its components go on
// (without owner) while the script still holds them.

#include "libs/generation/rtl/classes/RtlClassesInternal.h"

#include <vector>

namespace mlr::rtl::classes {

using mlr::script::SetObj;

namespace {

// A bit number, not a mask: shifted, it gives 1 << 3 = 8 in `state`, which setValue turns into set
// element 3.
enum { csDestroying = 3 };

// A component sits in the `components` of its `owner` and in no other such list. Each path that
// changes one side of the link must change the other, because index() and remove() rely on the two
// agreeing.
struct Component : RtlObject {
    using RtlObject::RtlObject;
    Component* owner = nullptr;
    std::vector<Ref<Component>> components;
    // These pointers hold no reference, so a component must take itself out of its partners' lists
    // before it goes. FreeNotification enters a pair once, on both sides.
    std::vector<Component*> notified;   // free-notification partners, both ways
    QString name;
    // The setters of Tag and DesignInfo narrow to 32 bits before storing, so 2147483648 is kept as
    // -2147483648.
    int64_t tag = 0;
    int64_t designInfo = 0;
    // Bit n stands for set element n: bit 3 once destruction has begun, bit 8 once
    // FreeNotification has linked a partner.
    uint32_t state = 0;
    uint32_t style = 1;   // [csInheritable]

    // Runs when no reference is left, so no owner can still list this component and just the links
    // from children and partners need clearing. A child that a script still holds would otherwise
    // keep an `owner` pointing at deleted memory.
    ~Component() override
    {
        for (auto& c : components) c->owner = nullptr;
        unlinkNotifications();
    }
    void forEachChild(const std::function<void(Obj*)>& f) const override
    {
        for (const auto& c : components) f(c.get());
    }
    // Cuts the links without destroying: the children are not marked freed, and one that is
    // referenced elsewhere goes on without an owner.
    void dropChildren() override
    {
        for (auto& c : components) c->owner = nullptr;
        components.clear();
    }
    // The loop erases from the partners' lists, not from the one it walks, so its iterators stay
    // valid. This needs `notified` never to hold the component itself, which FreeNotification
    // ensures.
    void unlinkNotifications()
    {
        for (Component* p : notified) std::erase(p->notified, this);
        notified.clear();
    }
    // Marks the whole subtree before anything in it is released. A component already marked
    // returns at once without descending again, so destroy() may follow BeforeDestruction or
    // Destroying.
    void destroying()
    {
        if (state & (1u << csDestroying)) return;
        state |= 1u << csDestroying;
        for (auto& c : components) c->destroying();
    }
    // Works from the back, so the last component in the list goes first, and tests the list afresh
    // on each pass instead of keeping a position in it.
    void destroyComponents()
    {
        while (!components.empty()) {
            Ref<Component> c = components.back();
            components.pop_back();
            // Must come before destroy(), which would otherwise ask this owner to remove an entry
            // that is already popped.
            c->owner = nullptr;
            // The mark is set before destroy() so that contents are released once, and a reference
            // the script still holds is refused from then on.
            if (!c->freed) {
                c->freed = true;
                c->destroy();
            }
        }
    }
    // Detaches a component without destroying it; one that is not in the list is left alone.
    void remove(Component* c)
    {
        for (size_t i = 0; i < components.size(); ++i)
            if (components[i].get() == c) {
                // Without this reference the erase could drop the last one, and clearing `owner`
                // would write to a deleted component.
                Ref<Component> keep = components[i];
                components.erase(components.begin() + long(i));
                c->owner = nullptr;
                return;
            }
    }
    // The order matters: the subtree is marked first, partners are unlinked, children are
    // destroyed, and the owner lets go last. `keep` holds the object until the end, since the
    // owner's list may have the last reference.
    void destroy() override
    {
        Ref<Obj> keep(this);
        destroying();
        unlinkNotifications();
        destroyComponents();
        if (owner) owner->remove(this);
    }
    // The position is searched for, not stored, so reordering needs no renumbering. Without an
    // owner the result is -1.
    int index() const
    {
        if (!owner) return -1;
        for (size_t i = 0; i < owner->components.size(); ++i)
            if (owner->components[i].get() == this) return int(i);
        return -1;
    }
    // Looks at direct components only and ignores case, so "edit1" finds "Edit1". An empty name
    // finds nothing, which lets any number of unnamed components share an owner.
    Component* findComponent(const QString& n) const
    {
        if (n.isEmpty()) return nullptr;
        for (const auto& c : components)
            if (QString::compare(c->name, n, Qt::CaseInsensitive) == 0) return c.get();
        return nullptr;
    }
    // Makes this component the owner of `c`, taking it from its previous owner. All checks come
    // before the first change, so an error leaves the old ownership as it was.
    void insert(HostCall& hc, Component* c)
    {
        if (c == this) return;
        // Walks up from this component to the root. If A owns B, B.InsertComponent(A) meets A on
        // the second step and is refused; otherwise the two would keep each other alive.
        for (Component* o = this; o; o = o->owner)
            if (o == c) hc.raise(QStringLiteral("EComponentError"), QStringLiteral("A component cannot own one of its owners"));
        if (!c->name.isEmpty() && findComponent(c->name))
            hc.raise(QStringLiteral("EComponentError"), QStringLiteral("A component named %1 already exists").arg(c->name));
        // Holds the component between leaving the old owner's list and entering the new one.
        Ref<Component> keep(c);
        if (c->owner) c->owner->remove(c);
        components.push_back(keep);
        c->owner = this;
    }
    // The base answers with the class name; here an unnamed component gives an empty text.
    QString namePath() const override { return name; }
};

Component* comp(HostCall& c) { return self<Component>(c); }

// Reads an object argument as a component. The cast gives null for an object of another class too,
// so with `required` that raises the same error as nil; without it the caller must handle null.
Component* componentArg(HostCall& c, int i, bool required = true)
{
    auto* o = argObject<Component>(c, i);
    if (!o && required) c.raise(QStringLiteral("EAccessViolation"), QStringLiteral("Access violation: the component is nil"));
    checkAlive(c, o);
    return o;
}

// Builds a script set from a bit mask, bit n becoming element n: a mask of 9 (binary 1001) gives
// the elements 0 and 3.
Value setValue(uint32_t bits)
{
    auto* s = new SetObj;
    for (int i = 0; i < 32; ++i)
        if (bits & (1u << i)) s->bits.set(size_t(i));
    Value v;
    v.o = Ref<Obj>(s);
    return v;
}

// Accepts ASCII letters, digits and underscore, with no digit in first place: "Edit1" and "_x"
// pass, "1Edit" and the empty text do not.
bool isValidIdent(const QString& s)
{
    if (s.isEmpty()) return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        QChar ch = s[i];
        bool letter = (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || ch == u'_';
        if (!letter && !(i > 0 && ch >= u'0' && ch <= u'9')) return false;
    }
    return true;
}

// ---- collections --------------------------------------------------------------------------

struct Collection;

// An item may exist without a collection, with `collection` null. Its methods are defined further
// down because they need the complete Collection type.
struct CollectionItem : RtlObject {
    using RtlObject::RtlObject;
    Collection* collection = nullptr;
    int64_t id = 0;
    QString displayName;
    void destroy() override;
    ~CollectionItem() override;
    QString namePath() const override;
};

// Mirrors the ownership of components: an item is listed in the collection it points at, and both
// sides change together.
struct Collection : RtlObject {
    using RtlObject::RtlObject;
    ClassInfo* itemClass = nullptr;
    std::vector<Ref<CollectionItem>> items;
    // Counts up and is not reset by clear(), so an ID is not used again in this collection: after
    // items 0, 1 and 2, deleting 1 and adding gives 3.
    int64_t nextId = 0;
    int updateCount = 0;

    ~Collection() override
    {
        for (auto& it : items) it->collection = nullptr;
    }
    void forEachChild(const std::function<void(Obj*)>& f) const override
    {
        for (const auto& it : items) f(it.get());
    }
    void dropChildren() override
    {
        for (auto& it : items) it->collection = nullptr;
        items.clear();
    }
    // Each item is detached before its destroy(), which then finds no collection and does not call
    // removeItem() for an entry already popped.
    void clear()
    {
        while (!items.empty()) {
            Ref<CollectionItem> it = items.back();
            items.pop_back();
            it->collection = nullptr;
            if (!it->freed) {
                it->freed = true;
                it->destroy();
            }
        }
    }
    void destroy() override { clear(); }
    int indexOf(const CollectionItem* it) const
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].get() == it) return int(i);
        return -1;
    }
    // Appends the item and gives it a new ID, so an item moved here from another collection loses
    // its old one. The caller must have taken it out of that collection first.
    void insertItem(CollectionItem* it)
    {
        items.emplace_back(it);
        it->collection = this;
        it->id = nextId++;
    }
    void removeItem(CollectionItem* it)
    {
        int i = indexOf(it);
        if (i < 0) return;
        // Keeps the item alive past the erase, so that clearing its link does not touch a deleted
        // object.
        Ref<CollectionItem> keep = items[size_t(i)];
        items.erase(items.begin() + i);
        it->collection = nullptr;
    }
    void check(HostCall& c, int64_t i) const
    {
        if (i < 0 || i >= int64_t(items.size())) listIndexError(c, "EListError", i);
    }
    // Makes an item of the collection's class and appends it. The returned plain pointer stays
    // valid because the list has taken a reference by then.
    CollectionItem* add(HostCall& c)
    {
        if (!itemClass) c.raise(QStringLiteral("EAccessViolation"), QStringLiteral("Access violation: the collection has no item class"));
        Ref<Instance> inst = newInstanceOf(itemClass);
        auto* it = dynamic_cast<CollectionItem*>(inst.get());
        if (!it) c.raise(QStringLiteral("EInvalidCast"), QStringLiteral("Invalid class typecast"));
        // The item is made here by the host, not by a constructor call in the script, so the run
        // is stamped by hand.
        it->runId = c.runId();
        insertItem(it);
        return it;
    }
    // Replaces the contents with new items, each filled from its counterpart in the source.
    // Assigning a collection to itself must stop before clear(), which would empty the source too.
    bool assignFrom(HostCall& c, Instance* src) override
    {
        auto* from = dynamic_cast<Collection*>(src);
        if (!from) return false;
        checkAlive(c, from);
        if (from == this) return true;
        // A copy of the references, so the source items stay alive and the loop stays valid
        // whatever happens to the source's own list.
        std::vector<Ref<CollectionItem>> source = from->items;
        clear();
        for (auto& s : source) {
            CollectionItem* it = add(c);
            if (!it->assignFrom(c, s.get())) assignError(c, s.get(), it);
        }
        return true;
    }
};

void CollectionItem::destroy()
{
    if (collection) collection->removeItem(this);
}

CollectionItem::~CollectionItem() = default;

// Joins the collection's path and the current position: the third item of a plain TCollection
// answers "TCollection[2]", and a detached item gives its class name.
QString CollectionItem::namePath() const
{
    if (!collection) return cls->name;
    return QStringLiteral("%1[%2]").arg(collection->namePath()).arg(collection->indexOf(this));
}

Collection* coll(HostCall& c) { return self<Collection>(c); }
CollectionItem* item(HostCall& c) { return self<CollectionItem>(c); }

} // namespace

// The order follows the headers: a class or type must be known before a header names it.
// TCollectionItem therefore comes before the class reference to it, and TCollection, whose headers
// use both, comes last.
void registerComponents(Library& lib)
{
    // Classes that headers name before their own members are declared.
    lib.registerClass(QStringLiteral("TComponent"), QStringLiteral("TPersistent"));
    lib.registerClass(QStringLiteral("TBasicAction"), QStringLiteral("TComponent"));
    lib.registerClass(QStringLiteral("TCollection"), QStringLiteral("TPersistent"));

    defineClass(lib, "TComponent", "TPersistent", make<Component>, {
        {"constructor Create(AOwner: TComponent);", [](HostCall& c) {
            // A nil owner is allowed and leaves the component without one.
            if (Component* owner = componentArg(c, 0, false)) owner->insert(c, comp(c));
        }},
        {"procedure BeforeDestruction;", [](HostCall& c) { comp(c)->destroying(); }},
        {"procedure DestroyComponents;", [](HostCall& c) { comp(c)->destroyComponents(); }},
        {"procedure Destroying;", [](HostCall& c) { comp(c)->destroying(); }},
        // There are no actions to run here.
        {"function ExecuteAction(Action: TBasicAction): Boolean;", [](HostCall& c) { c.result().i = 0; }},
        {"function UpdateAction(Action: TBasicAction): Boolean;", [](HostCall& c) { c.result().i = 0; }},
        {"function FindComponent(const AName: string): TComponent;", [](HostCall& c) {
            if (Component* f = comp(c)->findComponent(c.argStr(0))) c.result() = objectValue(f);
        }},
        {"procedure FreeNotification(AComponent: TComponent);", [](HostCall& c) {
            Component* self = comp(c);
            Component* other = componentArg(c, 0, false);
            if (!other || other == self) return;
            // Looking at one side is enough, as pairs are entered and removed on both sides
            // together.
            if (std::find(self->notified.begin(), self->notified.end(), other) == self->notified.end()) {
                self->notified.push_back(other);
                other->notified.push_back(self);
            }
            self->state |= 1u << 8;   // csFreeNotification
        }},
        {"procedure RemoveFreeNotification(AComponent: TComponent);", [](HostCall& c) {
            Component* self = comp(c);
            Component* other = componentArg(c, 0, false);
            if (!other) return;
            std::erase(self->notified, other);
            std::erase(other->notified, self);
        }},
        // Meant for COM objects; nothing to do.
        {"procedure FreeOnRelease;", [](HostCall&) {}},
        {"function GetParentComponent: TComponent;", [](HostCall&) {}},
        {"function GetNamePath: string;", [](HostCall& c) { c.result().s = comp(c)->name; }},
        {"function HasParent: Boolean;", [](HostCall& c) { c.result().i = 0; }},
        {"procedure InsertComponent(AComponent: TComponent);", [](HostCall& c) { comp(c)->insert(c, componentArg(c, 0)); }},
        {"procedure RemoveComponent(AComponent: TComponent);", [](HostCall& c) {
            Component* other = componentArg(c, 0);
            // A component owned by something else is left where it is. Removal does not destroy:
            // the component lives on if the script still refers to it.
            if (other->owner == comp(c)) comp(c)->remove(other);
        }},
        // E_UNEXPECTED, as the run-time library answers without a COM object.
        {"function SafeCallException(ExceptObject: TObject; ExceptAddr: Pointer): Integer;",
         [](HostCall& c) { c.result().i = int32_t(0x8000FFFF); }},
        {"property Components[Index: Integer]: TComponent;", [](HostCall& c) {
            Component* self = comp(c);
            int64_t i = c.argInt(0);
            if (i < 0 || i >= int64_t(self->components.size())) listIndexError(c, "EListError", i);
            c.result() = objectValue(self->components[size_t(i)].get());
        }},
        {"property ComponentCount: Integer;", [](HostCall& c) { c.result().i = int64_t(comp(c)->components.size()); }},
        {"property ComponentIndex: Integer;", [](HostCall& c) { c.result().i = comp(c)->index(); },
         [](HostCall& c) {
             Component* self = comp(c);
             Component* owner = self->owner;
             if (!owner) return;
             int from = self->index();
             // Out-of-range positions are clamped, not refused. With three components, 10 becomes
             // 2, which after the erase below is the end of the remaining two and still a valid
             // place to insert.
             int64_t to = std::clamp<int64_t>(c.argInt(0), 0, int64_t(owner->components.size()) - 1);
             if (from == to) return;
             Ref<Component> keep = owner->components[size_t(from)];
             owner->components.erase(owner->components.begin() + from);
             owner->components.insert(owner->components.begin() + to, keep);
         }},
        {"property ComponentState: TComponentState;", [](HostCall& c) { c.result() = setValue(comp(c)->state); }},
        {"property ComponentStyle: TComponentStyle;", [](HostCall& c) { c.result() = setValue(comp(c)->style); }},
        {"property DesignInfo: Longint;", [](HostCall& c) { c.result().i = comp(c)->designInfo; },
         [](HostCall& c) { comp(c)->designInfo = int32_t(c.argInt(0)); }},
        {"property Owner: TComponent;", [](HostCall& c) {
            if (Component* o = comp(c)->owner) c.result() = objectValue(o);
        }},
        {"property Name: string;", [](HostCall& c) { c.result().s = comp(c)->name; },
         [](HostCall& c) {
             Component* self = comp(c);
             const QString& n = c.argStr(0);
             if (n == self->name) return;
             if (!n.isEmpty() && !isValidIdent(n))
                 c.raise(QStringLiteral("EComponentError"), QStringLiteral("'%1' is not a valid component name").arg(n));
             // The owner's lookup ignores case, so changing "edit1" to "Edit1" finds this very
             // component; the comparison with `self` lets that through.
             if (self->owner && !n.isEmpty()) {
                 Component* other = self->owner->findComponent(n);
                 if (other && other != self)
                     c.raise(QStringLiteral("EComponentError"), QStringLiteral("A component named %1 already exists").arg(n));
             }
             self->name = n;
         }},
        {"property Tag: Longint;", [](HostCall& c) { c.result().i = comp(c)->tag; },
         [](HostCall& c) { comp(c)->tag = int32_t(c.argInt(0)); }},
    });

    defineClass(lib, "TCollectionItem", "TPersistent", make<CollectionItem>, {
        {"constructor Create(Collection: TCollection);", [](HostCall& c) {
            auto* owner = argObject<Collection>(c, 0);
            checkAlive(c, owner);
            // With nil the item starts outside any collection and keeps ID 0 until it joins one.
            if (owner) owner->insertItem(item(c));
        }},
        {"function GetNamePath: string;", [](HostCall& c) { c.result().s = item(c)->namePath(); }},
        {"property ID: Integer;", [](HostCall& c) { c.result().i = item(c)->id; }},
        {"property Index: Integer;",
         [](HostCall& c) { c.result().i = item(c)->collection ? item(c)->collection->indexOf(item(c)) : -1; },
         [](HostCall& c) {
             CollectionItem* it = item(c);
             Collection* col = it->collection;
             if (!col) return;
             int from = col->indexOf(it);
             int64_t to = c.argInt(0);
             if (to == from) return;
             // The upper limit is the last existing position, which is still valid to insert at
             // once the item is out: moving A to 2 in A, B, C gives B, C, A.
             col->check(c, to);
             Ref<CollectionItem> keep = col->items[size_t(from)];
             col->items.erase(col->items.begin() + from);
             col->items.insert(col->items.begin() + to, keep);
         }},
        {"property DisplayName: string;",
         [](HostCall& c) { c.result().s = item(c)->displayName.isEmpty() ? item(c)->cls->name : item(c)->displayName; },
         [](HostCall& c) { item(c)->displayName = c.argStr(0); }},
    });
    // The item class must be registered before this line, and the constructor header of
    // TCollection needs the type right after it.
    lib.registerTypes(QStringLiteral("TCollectionItemClass = class of TCollectionItem;"));

    defineClass(lib, "TCollection", "TPersistent", make<Collection>, {
        {"constructor Create(ItemClass: TCollectionItemClass);", [](HostCall& c) {
            // A nil class is accepted here; the error comes when add() needs it.
            coll(c)->itemClass = classOf(c.arg(0));
        }},
        {"function Add: TCollectionItem;", [](HostCall& c) { c.result() = objectValue(coll(c)->add(c)); }},
        {"procedure BeginUpdate;", [](HostCall& c) { ++coll(c)->updateCount; }},
        {"procedure Clear;", [](HostCall& c) { coll(c)->clear(); }},
        {"procedure Delete(Index: Integer);", [](HostCall& c) {
            Collection* col = coll(c);
            col->check(c, c.argInt(0));
            // The reference outlives the removal, so the item can still be marked freed. Its
            // destroy() would merely detach it, which removeItem() has done.
            Ref<CollectionItem> it = col->items[size_t(c.argInt(0))];
            col->removeItem(it.get());
            it->freed = true;
        }},
        {"procedure EndUpdate;", [](HostCall& c) { if (coll(c)->updateCount > 0) --coll(c)->updateCount; }},
        {"function FindItemID(ID: Integer): TCollectionItem;", [](HostCall& c) {
            for (auto& it : coll(c)->items)
                if (it->id == c.argInt(0)) { c.result() = objectValue(it.get()); return; }
        }},
        {"function GetNamePath: string;", [](HostCall& c) { c.result().s = coll(c)->namePath(); }},
        {"function Insert(Index: Integer): TCollectionItem;", [](HostCall& c) {
            Collection* col = coll(c);
            int64_t i = c.argInt(0);
            // An index equal to the count is valid and appends. The check precedes add(), so a bad
            // index creates no item and uses up no ID.
            if (i < 0 || i > int64_t(col->items.size())) listIndexError(c, "EListError", i);
            CollectionItem* it = col->add(c);
            // add() has put the item at the end; it is moved from there to its place. With IDs 0
            // and 1 present, Insert(0) leaves the order 2, 0, 1.
            Ref<CollectionItem> keep = col->items.back();
            col->items.pop_back();
            col->items.insert(col->items.begin() + i, keep);
            c.result() = objectValue(it);
        }},
        {"property Count: Integer;", [](HostCall& c) { c.result().i = int64_t(coll(c)->items.size()); }},
        {"property ItemClass: TCollectionItemClass;", [](HostCall& c) { c.result() = classValue(coll(c)->itemClass); }},
        {"property Items[Index: Integer]: TCollectionItem;",
         [](HostCall& c) {
             coll(c)->check(c, c.argInt(0));
             c.result() = objectValue(coll(c)->items[size_t(c.argInt(0))].get());
         },
         [](HostCall& c) {
             Collection* col = coll(c);
             col->check(c, c.argInt(0));
             // Writing to Items copies contents into the item already at that index; the item
             // itself, its ID and its place stay.
             CollectionItem* dest = col->items[size_t(c.argInt(0))].get();
             auto* src = argObject(c, 1);
             checkAlive(c, src);
             if (!src || !dest->assignFrom(c, src)) assignError(c, src, dest);
         }},
    });
    // The item's collection, now that the class exists.
    addMembers(lib, lib.findClass(QStringLiteral("TCollectionItem")), {
        {"property Collection: TCollection;",
         [](HostCall& c) {
             if (Collection* col = item(c)->collection) c.result() = objectValue(col);
         },
         [](HostCall& c) {
             CollectionItem* it = item(c);
             auto* to = argObject<Collection>(c, 0);
             checkAlive(c, to);
             if (to == it->collection) return;
             // Leaving the old collection may drop a reference that the item needs until the new
             // one takes it. The item goes to the end there, and nil leaves it detached.
             Ref<Obj> keep(it);
             if (it->collection) it->collection->removeItem(it);
             if (to) to->insertItem(it);
         }},
    });

    // Named by headers; no streaming of components here.
    defineClass(lib, "TFiler", "TObject", nullptr, {});
    // These have neither factory nor members, so that headers can name them; each needs its parent
    // registered before it.
    defineClass(lib, "TReader", "TFiler", nullptr, {});
    defineClass(lib, "TWriter", "TFiler", nullptr, {});
}

} // namespace mlr::rtl::classes
