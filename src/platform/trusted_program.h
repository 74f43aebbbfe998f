#pragma once
// A program that root may start: owned by root and writable by nobody else, and so is
// every directory on its path (a sticky directory such as /tmp counts as safe, since
// nobody but the owner can replace an entry there).
#include <QString>

namespace oblivo {

// Empty when path may be run by this process; else why not, naming the file. Only root
// is this strict: a normal user runs what the user can write anyway.
QString untrustedProgramReason(const QString &path);
// The same check whoever asks: may root run this program?
QString programTrustIssue(const QString &path);

} // namespace oblivo
