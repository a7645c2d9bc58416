// TStream and its descendants: handle and file streams over POSIX descriptors, memory and
// string streams over a byte buffer. Component and resource streaming have no meaning here.
//
// Read and Write take a typed variable where the run-time library takes an untyped one
// (the script language has no untyped buffers): one overload per buffer type, and never
// more bytes than the variable holds.

#include "libs/generation/rtl/classes/RtlClassesInternal.h"
#include "libs/generation/rtl/sysutils/RtlSysUtils.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mlr::rtl::classes {

using mlr::script::ArrayObj;

namespace {

// Base of the stream classes. The script bindings, copyFrom and StreamAccess work through these
// virtuals, so a descendant only supplies its storage. read and write return the number of bytes
// moved, and callers compare it with what they asked for.
struct Stream : RtlObject {
    using RtlObject::RtlObject;
    // The plain TStream has no storage: its reading and writing are abstract.
    virtual int64_t read(HostCall& c, char*, int64_t) { abstract(c); }
    virtual int64_t write(HostCall& c, const char*, int64_t) { abstract(c); }
    // Origin 0 counts from the start, 1 from the current position and 2 from the end. The result
    // is the new position, so seek(c, 0, 1) serves as a query.
    virtual int64_t seek(HostCall& c, int64_t, int) { abstract(c); }
    // Finds the length by seeking to the end and then back. At position 10 of a 100-byte stream it
    // visits 100, returns to 10 and answers 100.
    virtual int64_t size(HostCall& c)
    {
        int64_t pos = seek(c, 0, 1);
        int64_t end = seek(c, 0, 2);
        seek(c, pos, 0);
        return end;
    }
    // A descendant that does not override it ignores a change of size.
    virtual void setSize(HostCall&, int64_t) {}
    // Marked as not returning so that the abstract methods above need no return value.
    [[noreturn]] static void abstract(HostCall& c) { c.raise(QStringLiteral("EAbstractError"), QStringLiteral("Abstract Error")); }
};

// The largest memory stream: a script that seeks far and writes gets an error, not a
// machine out of memory.
constexpr int64_t kMaxMemoryStream = int64_t(1) << 30;

// Byte buffer behind the memory, string and resource stream classes registered below. pos may lie
// beyond the end of data, or below zero, after a seek; read and write each deal with that
// themselves.
struct MemoryStream : Stream {
    using Stream::Stream;
    QByteArray data;
    int64_t pos = 0;
    // Also serves as the script's Clear, so the object must stay usable afterwards as an empty
    // stream at position 0.
    void destroy() override { data.clear(); pos = 0; }
    int64_t read(HostCall&, char* buf, int64_t n) override
    {
        if (pos < 0 || n < 0) return 0;
        // Negative when pos lies beyond the end, which the next line turns into a read of nothing.
        int64_t k = std::min<int64_t>(n, int64_t(data.size()) - pos);
        if (k <= 0) return 0;
        std::memcpy(buf, data.constData() + pos, size_t(k));
        pos += k;
        return k;
    }
    int64_t write(HostCall& c, const char* buf, int64_t n) override
    {
        if (pos < 0 || n < 0) return 0;
        int64_t end = pos + n;
        // Writing past the end grows the buffer and fills the gap with zeros: with 4 bytes of data
        // and pos 10, writing 2 bytes gives 12 bytes, of which 4 to 9 are zero. The limit is
        // tested before the resize, so a refused write leaves data and pos as they were.
        if (end > int64_t(data.size())) {
            if (end > kMaxMemoryStream)
                c.raise(QStringLiteral("EStreamError"), QStringLiteral("Out of memory while expanding memory stream"));
            data.resize(qsizetype(end), '\0');
        }
        std::memcpy(data.data() + pos, buf, size_t(n));
        pos = end;
        return n;
    }
    // The position is not clamped to the data, and an unknown origin leaves it where it was. Only
    // a later write makes room for a position past the end.
    int64_t seek(HostCall&, int64_t off, int origin) override
    {
        switch (origin) {
        case 0: pos = off; break;
        case 1: pos += off; break;
        case 2: pos = int64_t(data.size()) + off; break;
        default: break;
        }
        return pos;
    }
    int64_t size(HostCall&) override { return data.size(); }
    // A negative size counts as 0 and growth is filled with zeros.
    void setSize(HostCall& c, int64_t n) override
    {
        if (n < 0) n = 0;
        if (n > kMaxMemoryStream) c.raise(QStringLiteral("EStreamError"), QStringLiteral("Out of memory while expanding memory stream"));
        data.resize(qsizetype(n), '\0');
        // After shrinking, the position is pulled back to the new end, so a following write
        // appends there and does not leave a gap.
        if (pos > n) pos = n;
    }
};

// Works on a descriptor it does not own: nothing here closes fd. FileStream adds the ownership.
struct HandleStream : Stream {
    using Stream::Stream;
    int fd = -1;
    // Loops because a single POSIX read may deliver less than asked, from a pipe for instance. End
    // of data and an error both end the loop, and the caller sees only the count so far.
    int64_t read(HostCall&, char* buf, int64_t n) override
    {
        if (n <= 0) return 0;
        int64_t total = 0;
        while (total < n) {
            ssize_t k = ::read(fd, buf + total, size_t(n - total));
            // A signal interrupted the call before any byte moved, so it is simply repeated.
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) break;
            total += k;
        }
        return total;
    }
    // Repeats partial writes until n bytes are out or the system refuses. A result below n is the
    // only sign of failure, and callers turn it into an exception.
    int64_t write(HostCall&, const char* buf, int64_t n) override
    {
        if (n <= 0) return 0;
        int64_t total = 0;
        while (total < n) {
            ssize_t k = ::write(fd, buf + total, size_t(n - total));
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) break;
            total += k;
        }
        return total;
    }
    int64_t seek(HostCall&, int64_t off, int origin) override
    {
        // An origin other than 1 or 2 counts from the start. A failed lseek, as on a pipe, comes
        // back as -1.
        int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
        return int64_t(::lseek(fd, off_t(off), whence));
    }
    void setSize(HostCall& c, int64_t n) override
    {
        // ftruncate leaves the file offset alone, so a position beyond the new end is moved back
        // to it afterwards.
        int64_t pos = seek(c, 0, 1);
        if (::ftruncate(fd, off_t(n)) != 0)
            c.raise(QStringLiteral("EStreamError"), QStringLiteral("Stream write error"));
        if (pos > n) seek(c, n, 0);
    }
};

// A file stream owns its descriptor.
struct FileStream : HandleStream {
    using HandleStream::HandleStream;
    QString fileName;
    // Resetting fd makes a second call harmless. The C++ destructor runs it again after an
    // explicit destroy, and by then the same descriptor number could belong to another open file.
    void destroy() override
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    ~FileStream() override { destroy(); }
};

Stream* stream(HostCall& c) { return self<Stream>(c); }

Stream* streamArg(HostCall& c, int i)
{
    auto* s = argObject<Stream>(c, i);
    if (!s) c.raise(QStringLiteral("EAccessViolation"), QStringLiteral("Access violation: the stream is nil"));
    checkAlive(c, s);
    return s;
}

QByteArray fileBytes(HostCall& c, const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        c.raise(QStringLiteral("EFOpenError"), QStringLiteral("Cannot open file \"%1\". %2").arg(name, f.errorString()));
    return f.readAll();
}

// Replaces an existing file: it is emptied on opening, before the new bytes are written.
void writeFile(HostCall& c, const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        c.raise(QStringLiteral("EFCreateError"), QStringLiteral("Cannot create file \"%1\". %2").arg(name, f.errorString()));
    if (f.write(bytes) != bytes.size()) c.raise(QStringLiteral("EWriteError"), QStringLiteral("Stream write error"));
}

// ---- typed buffers of Read and Write ---------------------------------------------------------

// One buffer type: its Pascal name, its size in bytes, and how its value maps to bytes.
struct BufferKind {
    // Spliced into the script declarations by registerBufferMethods, and compared by storeBuffer
    // to recognise Boolean.
    const char* type;
    int bytes;   // 0: an array of bytes, as long as the array
    // Makes storeBuffer extend the sign when a type narrower than 8 bytes is read.
    bool isSigned;
    // Selects the d member of Value in place of i.
    bool isReal;
};
// Must have static lifetime, because the registered methods keep pointers to its entries.
const BufferKind kBuffers[] = {
    {"Byte", 1, false, false}, {"Word", 2, false, false}, {"Integer", 4, true, false}, {"Int64", 8, true, false},
    {"Char", 2, false, false}, {"Boolean", 1, false, false}, {"Double", 8, false, true},
    {"array of Byte", 0, false, false},
};

// Gives the bytes Write sends for a variable. An array contributes the low byte of each element,
// and a nil array gives no bytes.
QByteArray bufferBytes(const BufferKind& k, const Value& v)
{
    if (!k.bytes) {
        QByteArray b;
        if (auto* arr = static_cast<ArrayObj*>(v.o.get()))
            for (const Value& e : arr->items) b.append(char(e.i));
        return b;
    }
    // The value is held in 64 bits, and in little-endian order its low bytes come first, so
    // cutting to k.bytes gives the narrow type: Integer 258 becomes 02 01 00 00.
    char raw[8];
    if (k.isReal) std::memcpy(raw, &v.d, 8);
    else std::memcpy(raw, &v.i, 8);   // little-endian
    return QByteArray(raw, k.bytes);
}

// Stores the first bytes.size() bytes of the variable; the rest keeps its value.
void storeBuffer(const BufferKind& k, Value& v, const QByteArray& bytes)
{
    if (!k.bytes) {
        if (auto* arr = static_cast<ArrayObj*>(v.o.get()))
            for (qsizetype i = 0; i < bytes.size() && size_t(i) < arr->items.size(); ++i) arr->items[size_t(i)].i = uint8_t(bytes[i]);
        return;
    }
    char raw[8];
    if (k.isReal) std::memcpy(raw, &v.d, 8);
    else std::memcpy(raw, &v.i, 8);
    // The old value was loaded into raw first, so a short read replaces only the leading bytes: a
    // Word of $1234 that receives the single byte $FF becomes $12FF. bytes may hold at most 8
    // here, which readInto ensures through bufferCapacity.
    std::memcpy(raw, bytes.constData(), size_t(bytes.size()));
    if (k.isReal) {
        std::memcpy(&v.d, raw, 8);
        return;
    }
    uint64_t u = 0;
    std::memcpy(&u, raw, size_t(k.bytes));
    int64_t x = int64_t(u);
    // Copies the sign bit into the upper half: an Integer read as FF FF FF FF gives u = $FFFFFFFF,
    // bit 31 is set, and filling bits 32 to 63 yields -1. The test for less than 8 bytes also
    // avoids a shift by 64, which is undefined.
    if (k.isSigned && k.bytes < 8 && (u >> (k.bytes * 8 - 1)) & 1) x = int64_t(u | (~uint64_t(0) << (k.bytes * 8)));
    // A file may hold any byte value here; a nonzero one is stored as 1, so that comparing with
    // True works.
    if (QByteArrayView(k.type) == "Boolean") x = x != 0;
    v.i = x;
}

// Array elements count as one byte each, whatever Value occupies in memory. A nil array has room
// for nothing.
int64_t bufferCapacity(const BufferKind& k, const Value& v)
{
    if (k.bytes) return k.bytes;
    auto* arr = static_cast<ArrayObj*>(v.o.get());
    return arr ? int64_t(arr->items.size()) : 0;
}

// Returns the bytes actually read, limited to what the variable holds. Asking for 8 bytes into an
// Integer reads 4 and advances the stream by 4; ReadBuffer then raises because 4 is not 8.
int64_t readInto(HostCall& c, const BufferKind& k)
{
    Value& buf = c.arg(0);
    int64_t n = std::min(c.argInt(1), bufferCapacity(k, buf));
    if (n <= 0) return 0;
    QByteArray bytes(qsizetype(n), '\0');
    int64_t got = stream(c)->read(c, bytes.data(), n);
    // Leaves before storeBuffer, so the variable keeps its value when nothing could be read.
    if (got <= 0) return 0;
    bytes.truncate(qsizetype(got));
    storeBuffer(k, buf, bytes);
    return got;
}

// Counterpart of readInto: a Count above the size of the variable is cut down, and zero or a
// negative one writes nothing.
int64_t writeFrom(HostCall& c, const BufferKind& k)
{
    QByteArray bytes = bufferBytes(k, c.arg(0));
    int64_t n = std::min<int64_t>(c.argInt(1), bytes.size());
    if (n <= 0) return 0;
    return stream(c)->write(c, bytes.constData(), n);
}

// Adds four overloads per buffer type. Read and Write report a short count, while ReadBuffer and
// WriteBuffer raise on it.
void registerBufferMethods(Library& lib, ClassInfo* cls)
{
    for (const BufferKind& k : kBuffers) {
        // The lambdas outlive the loop, so they capture a pointer to the table entry and not the
        // loop's reference.
        const BufferKind* kind = &k;
        QString t = QString::fromLatin1(k.type);
        lib.registerMethod(cls, QStringLiteral("function Read(var Buffer: %1; Count: Longint): Longint; overload;").arg(t),
                           [kind](HostCall& c) { checkAlive(c, stream(c)); c.result().i = readInto(c, *kind); });
        lib.registerMethod(cls, QStringLiteral("function Write(const Buffer: %1; Count: Longint): Longint; overload;").arg(t),
                           [kind](HostCall& c) { checkAlive(c, stream(c)); c.result().i = writeFrom(c, *kind); });
        lib.registerMethod(cls, QStringLiteral("procedure ReadBuffer(var Buffer: %1; Count: Longint); overload;").arg(t),
                           [kind](HostCall& c) {
                               checkAlive(c, stream(c));
                               // The bytes that did arrive are already stored in the variable, and
                               // the stream has moved past them, when the exception is raised.
                               if (c.argInt(1) != 0 && readInto(c, *kind) != c.argInt(1))
                                   c.raise(QStringLiteral("EReadError"), QStringLiteral("Stream read error"));
                           });
        lib.registerMethod(cls, QStringLiteral("procedure WriteBuffer(const Buffer: %1; Count: Longint); overload;").arg(t),
                           [kind](HostCall& c) {
                               checkAlive(c, stream(c));
                               if (c.argInt(1) != 0 && writeFrom(c, *kind) != c.argInt(1))
                                   c.raise(QStringLiteral("EWriteError"), QStringLiteral("Stream write error"));
                           });
    }
}

// A count of 0 copies the whole source from its start; another count copies from the source's
// current position. The destination is written at its own current position in both cases.
int64_t copyFrom(HostCall& c, Stream* dest, Stream* src, int64_t count)
{
    if (count == 0) {
        src->seek(c, 0, 0);
        count = src->size(c);
    }
    int64_t done = 0;
    QByteArray chunk(64 * 1024, '\0');
    while (done < count) {
        // The last piece is shorter: 150000 bytes go as 65536, 65536 and 18928.
        int64_t n = std::min<int64_t>(count - done, chunk.size());
        // Anything short of the requested piece is an error, since count was promised in full.
        // Pieces copied earlier stay in the destination.
        if (src->read(c, chunk.data(), n) != n) c.raise(QStringLiteral("EReadError"), QStringLiteral("Stream read error"));
        if (dest->write(c, chunk.constData(), n) != n) c.raise(QStringLiteral("EWriteError"), QStringLiteral("Stream write error"));
        done += n;
    }
    return done;
}

void openFile(HostCall& c, FileStream* fs, const QString& name, int64_t mode, int64_t rights)
{
    // The high byte alone decides, so $FF00 and $FFFF both create. The low byte is then not looked
    // at.
    const bool create = (mode & 0xFF00) == 0xFF00;
    int fd = -1;
    if (create) {
        // Opens for reading and writing and empties an existing file. rights applies only when the
        // file is new, and the process umask still reduces it.
        fd = ::open(QFile::encodeName(name).constData(), O_CLOEXEC | O_RDWR | O_CREAT | O_TRUNC, mode_t(rights));
    } else {
        // The same open and share-mode rule as the scripts' FileOpen, as in Delphi.
        fd = int(mlr::rtl::OpenFileHandle(name, mode));
    }
    if (fd < 0) {
        // Taken first, because building the message may make calls that overwrite errno.
        int err = errno;
        if (create)
            c.raise(QStringLiteral("EFCreateError"), QStringLiteral("Cannot create file \"%1\". %2").arg(name, systemErrorText(err)));
        c.raise(QStringLiteral("EFOpenError"), QStringLiteral("Cannot open file \"%1\". %2").arg(name, systemErrorText(err)));
    }
    // Set only after a successful open, so a failed constructor leaves fd at -1 and destroy has
    // nothing to close.
    fs->fd = fd;
    fs->fileName = name;
}

} // namespace

bool StreamAccess::isStream(const Instance* o) { return dynamic_cast<const Stream*>(o) != nullptr; }

// Common entry check for the StreamAccess calls that take an object. The cast gives null both for
// nil and for an object that is no stream, so both raise the same error.
static Stream* streamOf(HostCall& c, Instance* o)
{
    auto* s = dynamic_cast<Stream*>(o);
    if (!s) c.raise(QStringLiteral("EAccessViolation"), QStringLiteral("Access violation: the stream is nil"));
    checkAlive(c, s);
    return s;
}

int64_t StreamAccess::position(HostCall& c, Instance* o) { return streamOf(c, o)->seek(c, 0, 1); }

void StreamAccess::seek(HostCall& c, Instance* o, int64_t position) { streamOf(c, o)->seek(c, position, 0); }

void StreamAccess::setSize(HostCall& c, Instance* o, int64_t size) { streamOf(c, o)->setSize(c, size); }

// Reads from the current position, not from the start, and leaves the stream at its end. Callers
// wanting the whole content seek to 0 first, as LoadFromStream does.
QByteArray StreamAccess::readAll(HostCall& c, Instance* o)
{
    Stream* s = streamOf(c, o);
    QByteArray all;
    QByteArray chunk(64 * 1024, '\0');
    for (;;) {
        int64_t n = s->read(c, chunk.data(), chunk.size());
        if (n <= 0) break;
        // A read may fill only part of the chunk, so just the n bytes delivered are appended.
        all.append(chunk.constData(), qsizetype(n));
    }
    return all;
}

QByteArray StreamAccess::readFile(HostCall& c, const QString& name) { return fileBytes(c, name); }

// The qualified name is required: inside a member function, plain writeFile would find
// StreamAccess::writeFile and call itself.
void StreamAccess::writeFile(HostCall& c, const QString& name, const QByteArray& bytes) { mlr::rtl::classes::writeFile(c, name, bytes); }

// Raises unless all bytes were taken. Empty input does not reach the stream's write at all.
void StreamAccess::writeAll(HostCall& c, Instance* o, const QByteArray& bytes)
{
    Stream* s = streamOf(c, o);
    if (!bytes.isEmpty() && s->write(c, bytes.constData(), bytes.size()) != bytes.size())
        c.raise(QStringLiteral("EWriteError"), QStringLiteral("Stream write error"));
}

// Binds Pascal declarations to the structs above. Each parent class is defined before the
// descendants that name it.
void registerStreams(Library& lib)
{
    // The returned binding keeps the pointer and reads it when the script makes the call, so what
    // must be a string literal or live as long.
    auto unsupported = [](const char* what) {
        return [what](HostCall& c) { notSupported(c, QString::fromLatin1(what)); };
    };

    ClassInfo* tstream = defineClass(lib, "TStream", "TObject", make<Stream>, {
        {"constructor Create;", [](HostCall&) {}},
        {"destructor Destroy;", destroyBinding},
        {"function Seek(Offset: Longint; Origin: Word): Longint;",
         [](HostCall& c) { c.result().i = stream(c)->seek(c, c.argInt(0), int(c.argInt(1))); }},
        {"function CopyFrom(Source: TStream; Count: Int64): Int64;",
         [](HostCall& c) { c.result().i = copyFrom(c, stream(c), streamArg(c, 0), c.argInt(1)); }},
        {"function ReadComponent(Instance: TComponent): TComponent;", unsupported("TStream.ReadComponent")},
        {"function ReadComponentRes(Instance: TComponent): TComponent;", unsupported("TStream.ReadComponentRes")},
        {"procedure WriteComponent(Instance: TComponent);", unsupported("TStream.WriteComponent")},
        {"procedure WriteResourceHeader(const ResName: string; out FixupInfo: Integer);", unsupported("TStream.WriteResourceHeader")},
        {"procedure FixupResourceHeader(FixupInfo: Integer);", unsupported("TStream.FixupResourceHeader")},
        {"procedure ReadResHeader;", unsupported("TStream.ReadResHeader")},
        {"property Position: Int64;", [](HostCall& c) { c.result().i = stream(c)->seek(c, 0, 1); },
         [](HostCall& c) { stream(c)->seek(c, c.argInt(0), 0); }},
        {"property Size: Int64;", [](HostCall& c) { c.result().i = stream(c)->size(c); },
         [](HostCall& c) { stream(c)->setSize(c, c.argInt(0)); }},
    });
    // Registered on TStream alone: the bindings call the virtual read and write, which lead to
    // each descendant's own storage.
    registerBufferMethods(lib, tstream);

    defineClass(lib, "THandleStream", "TStream", make<HandleStream>, {
        {"constructor Create(AHandle: THandle);", [](HostCall& c) { self<HandleStream>(c)->fd = int(c.argInt(0)); }},
        {"property Handle: THandle;", [](HostCall& c) { c.result().i = self<HandleStream>(c)->fd; }},
    });

    // The two constructors differ only in the rights for a newly created file. Without an argument
    // they are 0666, before the umask is applied.
    defineClass(lib, "TFileStream", "THandleStream", make<FileStream>, {
        {"constructor Create(const FileName: string; Mode: Word); overload;",
         [](HostCall& c) { openFile(c, self<FileStream>(c), c.argStr(0), c.argInt(1), 0666); }},
        {"constructor Create(const AFileName: string; Mode: Word; Rights: Cardinal); overload;",
         [](HostCall& c) { openFile(c, self<FileStream>(c), c.argStr(0), c.argInt(1), c.argInt(2)); }},
        {"property FileName: string;", [](HostCall& c) { c.result().s = self<FileStream>(c)->fileName; }},
    });

    defineClass(lib, "TCustomMemoryStream", "TStream", make<MemoryStream>, {
        {"procedure SaveToStream(Stream: TStream);", [](HostCall& c) {
            // Saves the complete buffer wherever the position stands, and does not move it.
            StreamAccess::writeAll(c, streamArg(c, 0), self<MemoryStream>(c)->data);
        }},
        {"procedure SaveToFile(const FileName: string);",
         [](HostCall& c) { writeFile(c, c.argStr(0), self<MemoryStream>(c)->data); }},
        // Scripts have no raw memory: the address is always nil.
        {"property Memory: Pointer;", [](HostCall&) {}},
    });

    defineClass(lib, "TMemoryStream", "TCustomMemoryStream", make<MemoryStream>, {
        {"procedure Clear;", [](HostCall& c) { self<MemoryStream>(c)->destroy(); }},
        {"procedure LoadFromStream(Stream: TStream);", [](HostCall& c) {
            Stream* src = streamArg(c, 0);
            src->seek(c, 0, 0);
            // The content is collected in full before data is replaced, so a stream may even be
            // loaded from itself.
            QByteArray all = StreamAccess::readAll(c, src);
            auto* m = self<MemoryStream>(c);
            m->data = all;
            // The old position is kept and only pulled back if the new content is shorter.
            if (m->pos > m->data.size()) m->pos = m->data.size();
        }},
        {"procedure LoadFromFile(const FileName: string);", [](HostCall& c) {
            auto* m = self<MemoryStream>(c);
            // fileBytes raises before the assignment when the file cannot be opened, so the old
            // content survives.
            m->data = fileBytes(c, c.argStr(0));
            if (m->pos > m->data.size()) m->pos = m->data.size();
        }},
        {"procedure SetSize(NewSize: Longint);", [](HostCall& c) { self<MemoryStream>(c)->setSize(c, c.argInt(0)); }},
    });

    // Text goes in and out as UTF-8.
    defineClass(lib, "TStringStream", "TStream", make<MemoryStream>, {
        {"constructor Create(const AString: string);", [](HostCall& c) { self<MemoryStream>(c)->data = c.argStr(0).toUtf8(); }},
        {"function ReadString(Count: Longint): string;", [](HostCall& c) {
            auto* m = self<MemoryStream>(c);
            // Count is in UTF-8 bytes, not characters: text of one two-byte letter and a digit
            // needs a Count of 3 to come back whole.
            int64_t n = std::min<int64_t>(c.argInt(0), int64_t(m->data.size()) - m->pos);
            if (n <= 0 || m->pos < 0) return;
            c.result().s = QString::fromUtf8(m->data.constData() + m->pos, qsizetype(n));
            m->pos += n;
        }},
        {"procedure WriteString(const AString: string);", [](HostCall& c) {
            QByteArray b = c.argStr(0).toUtf8();
            // Writes at the current position, which Create leaves at 0: after Create('abcd'),
            // WriteString('XY') turns the data into XYcd.
            self<MemoryStream>(c)->write(c, b.constData(), b.size());
        }},
        {"property DataString: string;", [](HostCall& c) { c.result().s = QString::fromUtf8(self<MemoryStream>(c)->data); }},
    });

    defineClass(lib, "TResourceStream", "TCustomMemoryStream", make<MemoryStream>, {
        {"constructor Create(Instance: THandle; const ResName: string; ResType: PChar);", unsupported("TResourceStream")},
        {"constructor CreateFromID(Instance: THandle; ResID: Integer; ResType: PChar);", unsupported("TResourceStream")},
        {"function Write(const Buffer: Integer; Count: Longint): Longint;", unsupported("TResourceStream.Write")},
    });
}

} // namespace mlr::rtl::classes
