#pragma once
// What the console formatter and its driver say to each other: the prompts the formatter
// writes and the driver answers, its progress line and its exit codes. Our formatter
// speaks the same prompts as the system's own console formatter on Windows, so one
// driver talks to both. Header only: the driver includes it without linking the formatter.

namespace oblivo::formatter_protocol {

// Prompts, as written (%1: the drive, or the label's length). The driver compares them
// in lower case, with the whitespace around them trimmed.
inline constexpr char kProceedPrompt[] = "Proceed with Format (Y/N)? ";
inline constexpr char kCurrentLabelPrompt[] = "Enter current volume label for drive %1 ";
inline constexpr char kNewLabelPrompt[] = "Volume label (%1 characters, ENTER for none)? ";
// Only the system formatter asks these.
inline constexpr char kInsertDiskPrompt[] = "and press ENTER when ready...";
inline constexpr char kFormatAnotherPrompt[] = "Format another (Y/N)?";
inline constexpr char kQuickFormatAnotherPrompt[] = "QuickFormat another (Y/N)?";
// Label lengths the new-label prompt names: NTFS and exFAT, FAT.
inline constexpr int kLongLabelLength = 32;
inline constexpr int kShortLabelLength = 11;

// "NN percent completed.", rewritten in place with a carriage return.
inline constexpr char kProgressLine[] = "%1 percent completed.\r";
inline constexpr char kCompleteLine[] = "Format complete.";

// Parts of lines that are never shown in the log.
inline constexpr const char *kSilentParts[] = {"proceed with format", "enter current volume label", "warning",
                                               "will be lost", "insert new disk", "and press enter",
                                               "volume label (", "format another ("};

enum ExitCode { ExitOk = 0, ExitBadParameter = 1, ExitFatal = 4, ExitDeclined = 5 };

} // namespace oblivo::formatter_protocol
