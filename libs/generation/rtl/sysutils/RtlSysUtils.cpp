// The system utilities scripts see: types, exception classes, constants, then the routine
// tables of each area (strings, PChar, numbers, files, dates).
#include "libs/generation/rtl/sysutils/RtlSysUtils.h"
#include "libs/generation/rtl/sysutils/RtlSysUtilsInternal.h"

#include <stdexcept>

namespace mlr::rtl {

using namespace mlr::script;

const mlr::TMlrFormatSettings& FormatSettings() { return mlr::DefaultFormatSettings(); }

void RegisterRoutines(Library& lib, std::span<const RoutineDecl> table)
{
    for (const RoutineDecl& r : table)
        if (r.fn) lib.registerRoutine(QString::fromLatin1(r.header), r.fn);
}

namespace {

// --- types ----------------------------------------------------------------------------------
// Declared only when no other unit of the library declared them first (the classes unit
// shares handles, byte buffers and PChar with this one).
struct TypeDecl {
    const char* name;
    const char* declaration;
};
const TypeDecl kTypes[] = {
    {"TReplaceFlag", "TReplaceFlag = (rfReplaceAll, rfIgnoreCase);"},
    {"TReplaceFlags", "TReplaceFlags = set of TReplaceFlag;"},
    {"TTextLineBreakStyle", "TTextLineBreakStyle = (tlbsLF, tlbsCRLF, tlbsCR);"},
    {"TTimeStamp", "TTimeStamp = record Time, Date: Integer; end;"},
    {"TSystemTime", "TSystemTime = record wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliSecond: Word; end;"},
    // There are no pointers: a PChar is a string, read up to its first #0.
    {"PChar", "PChar = string;"},
    {"PAnsiChar", "PAnsiChar = string;"},
    {"PWideChar", "PWideChar = string;"},
    // File handles are POSIX file descriptors.
    {"THandle", "THandle = Integer;"},
    {"TBytes", "TBytes = array of Byte;"},
};

// --- exception classes ----------------------------------------------------------------------
// The family as the run-time library arranges it. The engine declares Exception and the
// classes it raises itself; those are not declared again, only put under their parent
// here. Every class is creatable with a message through Exception.Create.
struct ClassDecl {
    const char* name;
    const char* parent;
};
const ClassDecl kExceptions[] = {
    {"EAbort", "Exception"},
    {"EOutOfMemory", "Exception"},
    {"EInOutError", "Exception"},          // field ErrorCode
    {"EExternal", "Exception"},
    {"EExternalException", "EExternal"},
    {"EIntError", "EExternal"},
    {"EDivByZero", "EIntError"},
    {"ERangeError", "EIntError"},
    {"EIntOverflow", "EIntError"},
    {"EMathError", "EExternal"},
    {"EInvalidOp", "EMathError"},
    {"EZeroDivide", "EMathError"},
    {"EOverflow", "EMathError"},
    {"EUnderflow", "EMathError"},
    {"EInvalidPointer", "Exception"},
    {"EInvalidCast", "Exception"},
    {"EConvertError", "Exception"},
    {"EAccessViolation", "EExternal"},
    {"EPrivilege", "EExternal"},
    {"EStackOverflow", "EExternal"},
    {"EControlC", "EExternal"},
    {"EVariantError", "Exception"},
    {"EPropReadOnly", "Exception"},
    {"EPropWriteOnly", "Exception"},
    {"EAssertionFailed", "Exception"},
    {"EAbstractError", "Exception"},
};

struct InOutErrorObj : ExceptionObj {
    using ExceptionObj::ExceptionObj;
    int64_t errorCode = 0;
};

void RegisterExceptions(Library& lib)
{
    ClassInfo* exception = lib.findClass(QStringLiteral("Exception"));
    for (const ClassDecl& d : kExceptions) {
        const QString name = QString::fromLatin1(d.name);
        ClassInfo* parent = lib.findClass(QString::fromLatin1(d.parent));
        if (ClassInfo* existing = lib.findClass(name)) {
            // The engine declares the classes it raises directly under Exception; the
            // run-time library puts the hardware and arithmetic ones under EExternal, so a
            // script's "on EExternal" catches a division by zero.
            if (existing->parent == exception && parent && parent != exception) existing->parent = parent;
            continue;
        }
        lib.registerClass(name, QString::fromLatin1(d.parent));
    }
    ClassInfo* io = lib.findClass(QStringLiteral("EInOutError"));
    io->factory = [](ClassInfo* cls) { return Ref<Instance>(new InOutErrorObj(cls)); };
    lib.registerProperty(
        io, QStringLiteral("property ErrorCode: Integer;"),
        [](HostCall& c) {
            auto* e = dynamic_cast<InOutErrorObj*>(c.selfAs<Instance>());
            c.result().i = e ? e->errorCode : 0;
        },
        [](HostCall& c) {
            if (auto* e = dynamic_cast<InOutErrorObj*>(c.selfAs<Instance>())) e->errorCode = c.arg(0).i;
        });
}

// --- constants ------------------------------------------------------------------------------
const char* const kConstants[] = {
    "fmOpenRead = 0;", "fmOpenWrite = 1;", "fmOpenReadWrite = 2;",
    "fmShareCompat = 0;", "fmShareExclusive = 16;", "fmShareDenyWrite = 32;", "fmShareDenyRead = 48;", "fmShareDenyNone = 64;",
    "faReadOnly = 1;", "faHidden = 2;", "faSysFile = 4;", "faVolumeID = 8;", "faDirectory = 16;", "faArchive = 32;", "faAnyFile = 511;",
    "fmClosed = 55216;", "fmInput = 55217;", "fmOutput = 55218;", "fmInOut = 55219;",
    "SecsPerDay = 86400;", "MSecsPerDay = 86400000;", "DateDelta = 693594;",
};

void RegisterConstants(Library& lib)
{
    for (const char* c : kConstants) {
        try {
            lib.registerConstants(QString::fromLatin1(c));
        } catch (const std::runtime_error& e) {
            // The classes unit may have declared the file modes it opens streams with.
            if (!QString::fromUtf8(e.what()).contains(QLatin1String("redeclared"))) throw;
        }
    }
}

} // namespace

void RegisterSysUtils(Library& lib)
{
    for (const TypeDecl& t : kTypes)
        if (!lib.findType(QString::fromLatin1(t.name))) lib.registerTypes(QString::fromLatin1(t.declaration));
    RegisterExceptions(lib);
    RegisterConstants(lib);
    for (auto table : {StringRoutines(), PCharRoutines(), NumberRoutines(), FileRoutines(), DateRoutines()})
        RegisterRoutines(lib, table);
}

} // namespace mlr::rtl
