/*
 * Reads the site address and the contact email from per-user settings, builds the web, mail and
 * help links from them, and finds the shipped user guide. Every link function reads the setting
 * again through linkSetting, so a changed setting counts at the next call. A missing or blank
 * setting gives an empty result. helpPageUrl prefers the first guide found on disk and only then
 * the online one.
 */
#include "app/app_links.h"

#include "platform/user_registry.h"

#include <QDir>
#include <QFileInfo>

namespace oblivo {

namespace {
QString linkSetting(const char *name)
{
    auto settings = openUserRegistry();
    // Trimming makes a value of only spaces count as not set.
    return settings->value(QStringLiteral("Software/Oblivo/Links/") + QLatin1String(name)).toString().trimmed();
}
} // namespace

QString siteAddress()
{
    QString site = linkSetting("SiteAddress");
    // The slash lets page names be appended directly: a site "x" becomes "x/" and its guide
    // "x/user_guide.php".
    if (!site.isEmpty() && !site.endsWith(QLatin1Char('/')))
        site += QLatin1Char('/');
    return site;
}

QUrl homePageUrl()
{
    const QString site = siteAddress();
    return site.isEmpty() ? QUrl() : QUrl(site);
}

QUrl onlineGuideUrl()
{
    const QString site = siteAddress();
    return site.isEmpty() ? QUrl() : QUrl(site + QStringLiteral("user_guide.php"));
}

QString contactEmail()
{
    return linkSetting("ContactEmail");
}

QUrl contactMailUrl()
{
    const QString email = contactEmail();
    return email.isEmpty() ? QUrl() : QUrl(QStringLiteral("mailto:") + email);
}

QStringList userGuideCandidates(const QString &programDir)
{
    const QDir dir(programDir);
    const QString page = QStringLiteral("guide/index.html");
    return {dir.filePath(QStringLiteral("doc/") + page),
            dir.filePath(QStringLiteral("../share/doc/oblivo/") + page),
            dir.filePath(QStringLiteral("../../share/doc/oblivo/") + page)};
}

QString userGuidePath(const QString &programDir)
{
    for (const QString &candidate : userGuideCandidates(programDir)) {
        const QFileInfo info(candidate);
        // The canonical path resolves the ".." steps and any links in the candidate.
        if (info.isFile())
            return info.canonicalFilePath();
    }
    return {};
}

QUrl helpPageUrl(const QString &programDir)
{
    const QString guide = userGuidePath(programDir);
    return guide.isEmpty() ? onlineGuideUrl() : QUrl::fromLocalFile(guide);
}

} // namespace oblivo
