#pragma once
// Where the program's help and web links lead. The web site and the contact address are
// per-user settings under "Software\Oblivo\Links" ("SiteAddress", "ContactEmail"); nothing
// is assumed when they are not set. The user guide ships with the program.
#include <QString>
#include <QStringList>
#include <QUrl>

namespace oblivo {

QString siteAddress();      // "SiteAddress" ending with "/", empty when not set
QUrl homePageUrl();         // the site's root; empty when no site is set
QUrl onlineGuideUrl();      // the site's "user_guide.php"; empty when no site is set
QString contactEmail();     // "ContactEmail", empty when not set
QUrl contactMailUrl();      // "mailto:" + the address; empty when none is set

// The shipped user guide, relative to the directory of the running program: beside it
// (Windows), in the installed share/doc/oblivo (one level up) or in a build tree (two up).
QStringList userGuideCandidates(const QString &programDir);
// The first candidate that exists; empty when the guide is not installed.
QString userGuidePath(const QString &programDir);
// What Help opens: the shipped guide, else the online one; empty when there is neither.
QUrl helpPageUrl(const QString &programDir);

} // namespace oblivo
