#pragma once
// The product's web addresses and contact address: per-user settings under
// "Software\Oblivo\Links", with defaults when nothing is stored.
#include <QString>
#include <QUrl>

namespace oblivo {

QString siteAddress();      // "SiteAddress", ends with "/"
QUrl helpPageUrl();         // the site's "user_guide.php"
QUrl homePageUrl();         // the site's root
QString contactEmail();     // "ContactEmail"
QUrl contactMailUrl();      // "mailto:" + the address

} // namespace oblivo
