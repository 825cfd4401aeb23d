// The platform's message texts, word for word (callers and tests compare them). Texts with
// "%" take Format arguments.
#pragma once

// Conversions and formatting.
inline constexpr const wchar_t* SInvalidInteger = L"'%s' is not a valid integer value";
// As inline, the pointer has one definition shared by the files that include this header. Without
// it, a constexpr at namespace scope has internal linkage and each file would get its own.
inline constexpr const wchar_t* SInvalidFloat = L"'%s' is not a valid floating point value";
inline constexpr const wchar_t* SInvalidDate = L"'%s' is not a valid date";
inline constexpr const wchar_t* SInvalidTime = L"'%s' is not a valid time";
inline constexpr const wchar_t* SInvalidDateTime = L"'%s' is not a valid date and time";
inline constexpr const wchar_t* SInvalidBoolean = L"'%s' is not a valid boolean value";
inline constexpr const wchar_t* SInvalidFormat = L"Format '%s' invalid or incompatible with argument";
inline constexpr const wchar_t* SArgumentMissing = L"No argument for format '%s'";
inline constexpr const wchar_t* SDateEncodeError = L"Invalid argument to date encode";
inline constexpr const wchar_t* STimeEncodeError = L"Invalid argument to time encode";

inline constexpr const wchar_t* SRangeError = L"Range check error";

// Operating system.
inline constexpr const wchar_t* SOSError = L"System Error.  Code: %d.\r\n%s";
// Has no conversion, so it takes no arguments, unlike SOSError, which needs a number and then a
// string.
inline constexpr const wchar_t* SUnkOSError = L"A call to an OS function failed";

// Lists and string lists.
inline constexpr const wchar_t* SListIndexError = L"List index out of bounds (%d)";
inline constexpr const wchar_t* SListCapacityError = L"List capacity out of bounds (%d)";
inline constexpr const wchar_t* SListCountError = L"List count out of bounds (%d)";
inline constexpr const wchar_t* SDuplicateString = L"String list does not allow duplicates";
inline constexpr const wchar_t* SSortedListError = L"Operation not allowed on sorted list";
// Only %x is a conversion. The $0 before it is literal text, so the value 16 reads ($010).
inline constexpr const wchar_t* SDuplicateItem = L"List does not allow duplicates ($0%x)";

// Streams and files.
inline constexpr const wchar_t* SFCreateError = L"Cannot create file \"%s\". %s";
// Takes two strings in this order: the file name, which the text already puts in quotes, and the
// text that follows the full stop.
inline constexpr const wchar_t* SFOpenError = L"Cannot open file \"%s\". %s";
inline constexpr const wchar_t* SReadError = L"Stream read error";
inline constexpr const wchar_t* SWriteError = L"Stream write error";
inline constexpr const wchar_t* SMemoryStreamError = L"Out of memory while expanding memory stream";
inline constexpr const wchar_t* SCantWriteResourceStreamError = L"Can't write to a read-only resource stream";
inline constexpr const wchar_t* SResNotFound = L"Resource %s not found";
// The argument goes straight before the dot, so TFoo gives "TFoo.Seek not implemented".
inline constexpr const wchar_t* SSeekNotImplemented = L"%s.Seek not implemented";
inline constexpr const wchar_t* SStreamSetSize = L"Stream.SetSize error";

// Assignment (TPersistent).
inline constexpr const wchar_t* SAssignError = L"Cannot assign a %s to a %s";

// Threads and synchronisation.
inline constexpr const wchar_t* SThreadCreateError = L"Thread creation error: %s";
// The string comes first and the integer second; swapped, each would meet the wrong conversion.
inline constexpr const wchar_t* SThreadError = L"Thread Error: %s (%d)";
// The $ is literal and marks the number as hexadecimal: a thread id of 4096 reads $1000.
inline constexpr const wchar_t* SCheckSynchronizeError =
    L"CheckSynchronize called from thread $%x, which is NOT the main thread";

// Ini files.
inline constexpr const wchar_t* SIniFileWriteError = L"Unable to write to %s";
