/*
 * Reads and writes per-user options through the settings object from openUserRegistry, under
 * kRoot/Options/name. Free reading functions turn raw QVariants into an optional tick, index or
 * text, and return nothing when a value is unreadable. OptionsStore's beginLoad() sets the loaded
 * flag. Its Writer queues values and, in commit(), writes them only when that flag is set.
 * storedEraseMethod and storedThreadPriority combine the two for callers without a dialog.
 */
#include "workflow/options_store.h"

#include "engine/erase_methods.h"
#include "platform/user_registry.h"

#include <QSettings>
#include <algorithm>

namespace oblivo {

namespace {

// Slash-separated, as settings paths are; the backslash forms below are only for messages.
const QString kRoot = QStringLiteral("Software/Oblivo");

QString valuePath(const char *name)
{
    return kRoot + QStringLiteral("/Options/") + QLatin1String(name);
}

// Upper-cases a to z only, as the reading rule compares.
QString asciiUpper(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return out;
}

std::optional<int64_t> readInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // A REG_DWORD is 32 bits; read it signed.
        return int64_t(int32_t(uint32_t(value.toULongLong())));
    case QMetaType::QString: {
        bool ok = false;
        const qlonglong n = value.toString().toLongLong(&ok, 10);
        // Text in INT32_MIN..UINT32_MAX is accepted: "-5" gives -5, "4294967295" gives -1, and
        // "5000000000" gives nothing.
        if (!ok || n < INT32_MIN || n > qlonglong(UINT32_MAX))
            return std::nullopt;
        // The registry file keeps a DWORD as its unsigned decimal text.
        return int64_t(int32_t(uint32_t(n)));
    }
    default:
        return std::nullopt;
    }
}

QVariant readRaw(const QString &path)
{
    // A fresh settings object is opened for every single read.
    auto settings = openUserRegistry();
    return settings->value(path);
}

} // namespace

std::optional<bool> readCheckedValue(const QVariant &value)
{
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QString) {
        // Words are tried before numbers: "yes" gives true, "0" gives false, and " yes" or "maybe"
        // give nothing.
        const QString word = asciiUpper(value.toString());
        if (word == QLatin1String("TRUE") || word == QLatin1String("YES") || word == QLatin1String("Y"))
            return true;
        if (word == QLatin1String("FALSE") || word == QLatin1String("NO") || word == QLatin1String("N"))
            return false;
    }
    if (const auto n = readInteger(value))
        return *n != 0;
    return std::nullopt;
}

std::optional<int> readItemIndexValue(const QVariant &value)
{
    if (const auto n = readInteger(value))
        return int(*n);
    return std::nullopt;
}

std::optional<QString> readTextValue(const QVariant &value)
{
    // A number stored under a text option is not converted; it reads as missing.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

int clampItemIndex(int index, int itemCount)
{
    // With 3 items, 5 becomes 2 and -3 becomes -1; with no items every index becomes -1.
    if (index < -1)
        return -1;
    return std::min(index, itemCount - 1);
}

QString OptionsStore::applicationKey()
{
    return QStringLiteral("Software\\Oblivo");
}

QString OptionsStore::optionsKey()
{
    return QStringLiteral("Software\\Oblivo\\Options");
}

bool OptionsStore::beginLoad()
{
    m_loaded = true;
    m_storedSinceLoad = false;
    const QVariant version = readRaw(kRoot + QStringLiteral("/FormVersion"));
    const auto n = readInteger(version);
    // A missing or unreadable FormVersion allows loading; only a negative number blocks it.
    return !n || *n >= 0;
}

std::optional<bool> OptionsStore::readChecked(const char *name) const
{
    return readCheckedValue(readRaw(valuePath(name)));
}

std::optional<int> OptionsStore::readItemIndex(const char *name) const
{
    return readItemIndexValue(readRaw(valuePath(name)));
}

std::optional<QString> OptionsStore::readText(const char *name) const
{
    return readTextValue(readRaw(valuePath(name)));
}

OptionsStore::Writer::Writer(OptionsStore &store)
    : m_store(store)
{
}

void OptionsStore::Writer::writeChecked(const char *name, bool checked)
{
    // Ticks are written as the words TRUE and FALSE, which readCheckedValue reads back.
    m_values.append({valuePath(name), checked ? QStringLiteral("TRUE") : QStringLiteral("FALSE")});
}

void OptionsStore::Writer::writeItemIndex(const char *name, int index)
{
    m_values.append({valuePath(name), index});
}

void OptionsStore::Writer::writeText(const char *name, const QString &text)
{
    m_values.append({valuePath(name), text});
}

bool OptionsStore::Writer::commit()
{
    auto settings = openUserRegistry();
    // FormVersion is written on every commit, even when the values are skipped.
    settings->setValue(kRoot + QStringLiteral("/FormVersion"), 0);
    if (m_store.m_loaded) {
        for (const auto &[path, value] : std::as_const(m_values))
            settings->setValue(path, value);
    }
    settings->sync();
    // The message names the options key when values were written, and the application key
    // otherwise.
    if (settings->status() != QSettings::NoError) {
        m_failure = QStringLiteral("Unable to create key '%1'")
                        .arg(m_store.m_loaded ? optionsKey() : applicationKey());
        return false;
    }
    m_store.m_storedSinceLoad = true;
    return true;
}

int storedEraseMethod()
{
    OptionsStore store;
    if (!store.beginLoad())
        return 0;
    const auto index = store.readItemIndex(option_names::methodBox);
    // No loadable value gives method 0; a stored index is clamped to the known methods.
    return index ? std::clamp(*index, 0, kEraseMethodCount - 1) : 0;
}

int storedThreadPriority()
{
    OptionsStore store;
    if (!store.beginLoad())
        return kDefaultThreadPriority;
    const auto index = store.readItemIndex(option_names::ThreadPriority);
    // A missing or negative index gives the default, and one past the end gives the last priority.
    if (!index || *index < 0)
        return kDefaultThreadPriority;
    return std::min(*index, kThreadPriorityCount - 1);
}

} // namespace oblivo
