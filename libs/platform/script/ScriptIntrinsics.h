#pragma once
// The routines the language itself provides (the System unit's share): their ids, which of
// them are statements, and the run-time functions the compiler binds to them. Host
// registrations of the same name take precedence (the library scope is searched first).

#include "libs/platform/script/ScriptNodes.h"

namespace mlr::script {

enum IntrinsicId {
    I_Write = 1, I_WriteLn, I_Inc, I_Dec, I_Exit, I_Break, I_Continue, I_SetLength, I_Include, I_Exclude,
    I_Delete, I_Insert, I_FreeAndNil,
    I_FirstFunction,
    I_Length = I_FirstFunction, I_High, I_Low, I_Copy, I_Pos, I_Ord, I_Chr, I_Succ, I_Pred, I_Abs, I_Sqr,
    I_Sqrt, I_Sin, I_Cos, I_Exp, I_Ln, I_ArcTan, I_Trunc, I_Round, I_Int, I_Frac, I_Odd, I_UpCase,
    I_Assigned, I_StringOfChar, I_IntToStr, I_StrToInt, I_StrToIntDef, I_UpperCase, I_LowerCase, I_Trim,
    I_Format, I_FloatToStr, I_Concat, I_Pi, I_BoolToStr, I_IntToHex
};

inline bool isStatementIntrinsic(int id) { return id < I_FirstFunction; }

// Adds the intrinsic names to a library scope.
void registerIntrinsics(Library::Impl& lib);

namespace rt {
Value lengthStr(Machine&, Intrinsic&);
Value lengthArr(Machine&, Intrinsic&);
Value highArr(Machine&, Intrinsic&);
Value copyStr(Machine&, Intrinsic&);
Value copyArr(Machine&, Intrinsic&);
Value pos(Machine&, Intrinsic&);
Value succ(Machine&, Intrinsic&);
Value pred(Machine&, Intrinsic&);
Value absInt(Machine&, Intrinsic&);
Value absReal(Machine&, Intrinsic&);
Value sqrInt(Machine&, Intrinsic&);
Value sqrReal(Machine&, Intrinsic&);
Value math(Machine&, Intrinsic&);
Value intPart(Machine&, Intrinsic&);
Value fracPart(Machine&, Intrinsic&);
Value odd(Machine&, Intrinsic&);
Value upCase(Machine&, Intrinsic&);
Value assigned(Machine&, Intrinsic&);
Value stringOfChar(Machine&, Intrinsic&);
Value intToStr(Machine&, Intrinsic&);
Value intToHex(Machine&, Intrinsic&);
Value strToInt(Machine&, Intrinsic&);
Value strToIntDef(Machine&, Intrinsic&);
Value upperCase(Machine&, Intrinsic&);
Value lowerCase(Machine&, Intrinsic&);
Value trim(Machine&, Intrinsic&);
Value format(Machine&, Intrinsic&);
Value floatToStrFn(Machine&, Intrinsic&);
Value boolToStr(Machine&, Intrinsic&);
Value setLength(Machine&, Intrinsic&);
Value setLengthStr(Machine&, Intrinsic&);
Value include(Machine&, Intrinsic&);
Value exclude(Machine&, Intrinsic&);
Value deleteStr(Machine&, Intrinsic&);
Value insertStr(Machine&, Intrinsic&);
Value freeAndNil(Machine&, Intrinsic&);
} // namespace rt

} // namespace mlr::script
