#include "app/app_links.h"

#include "platform/user_registry.h"

namespace oblivo {

namespace {
// Placeholders in a reserved domain until a distributor stores its own.
const char kDefaultSite[] = "https://oblivo.example.org/";
const char kDefaultEmail[] = "support@oblivo.example.org";

QString linkSetting(const char *name, const char *fallback)
{
    auto settings = openUserRegistry();
    const QString value = settings->value(QStringLiteral("Software/Oblivo/Links/") + QLatin1String(name))
                              .toString()
                              .trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}
} // namespace

QString siteAddress()
{
    QString site = linkSetting("SiteAddress", kDefaultSite);
    if (!site.endsWith(QLatin1Char('/')))
        site += QLatin1Char('/');
    return site;
}

QUrl helpPageUrl()
{
    return QUrl(siteAddress() + QStringLiteral("user_guide.php"));
}

QUrl homePageUrl()
{
    return QUrl(siteAddress());
}

QString contactEmail()
{
    return linkSetting("ContactEmail", kDefaultEmail);
}

QUrl contactMailUrl()
{
    return QUrl(QStringLiteral("mailto:") + contactEmail());
}

} // namespace oblivo
