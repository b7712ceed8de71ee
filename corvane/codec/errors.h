#pragma once

#include "corvane/automation/error.h"

// The errors of the DNS message classes. Frozen: see ErrorCode.
namespace corvane::errors {

inline constexpr ErrorCode kAddressFormat{kLibrary, "Address must be in x.x.x.x format."};
inline constexpr ErrorCode kReferenceNotSet{
    kLibrary, "Raw cannot be set until the reference property is set."};
inline constexpr ErrorCode kUnknownEntity{kLibrary, "Cannot measure unknown/unsupported entity."};
inline constexpr ErrorCode kPointerLoop{kLibrary, "Compression pointers form a loop."};
inline constexpr ErrorCode kDecodedNameTooLong{kLibrary, "Decoded name is too long."};
// "{}" is the value as it was written.
inline constexpr ErrorCode kUnsupportedRRType{kLibrary, "{} is an unsupported RR type."};
inline constexpr ErrorCode kUnsupportedRRClass{kLibrary, "{} is an unsupported RR class."};

// A name or text field written with more than 255 characters: the field's name, " too long."
inline constexpr ErrorCode kNAMETooLong{kLibrary, "NAME too long."};
inline constexpr ErrorCode kCNAMETooLong{kLibrary, "CNAME too long."};
inline constexpr ErrorCode kMADNAMETooLong{kLibrary, "MADNAME too long."};
inline constexpr ErrorCode kNEWNAMETooLong{kLibrary, "NEWNAME too long."};
inline constexpr ErrorCode kNSDNAMETooLong{kLibrary, "NSDNAME too long."};
inline constexpr ErrorCode kPTRDNAMETooLong{kLibrary, "PTRDNAME too long."};
inline constexpr ErrorCode kRMAILBXTooLong{kLibrary, "RMAILBX too long."};
inline constexpr ErrorCode kEMAILBXTooLong{kLibrary, "EMAILBX too long."};
inline constexpr ErrorCode kEXCHANGETooLong{kLibrary, "EXCHANGE too long."};
inline constexpr ErrorCode kMNAMETooLong{kLibrary, "MNAME too long."};
inline constexpr ErrorCode kRNAMETooLong{kLibrary, "RNAME too long."};
inline constexpr ErrorCode kCPUTooLong{kLibrary, "CPU too long."};
inline constexpr ErrorCode kOSTooLong{kLibrary, "OS too long."};

}  // namespace corvane::errors
