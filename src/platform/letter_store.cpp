/*
 * Keeps drive-letter bindings in a versioned JSON file and hands letters to the volumes present.
 * load checks every entry and sets a damaged file aside; save writes the file atomically through
 * QSaveFile. assignLetters first keeps existing bindings, then picks free letters from D, then
 * takes back the binding of the absent volume seen longest ago, and records every result with
 * bind. withLetterStore wraps load, the caller's changes and a save (made only when needed) inside
 * a cross-process lock file.
 */
#include "platform/letter_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>

#include <algorithm>

namespace oblivo {

namespace {
// Any file whose "version" is not exactly this value is treated as damaged by load.
constexpr int kStoreVersion = 1;

// Saved when a binding changed, or a last-seen time moved by a day: not at every look.
bool needsSaving(const LetterStore &before, const LetterStore &after)
{
    const auto &a = before.bindings(), &b = after.bindings();
    if (a.size() != b.size())
        return true;
    // Bindings are compared position by position, which works because bind keeps the list sorted
    // by letter. A lastSeen that moved by 3600 s causes no save; one that moved by 90000 s does.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].letter != b[i].letter || a[i].identity != b[i].identity || b[i].lastSeen - a[i].lastSeen > 86400)
            return true;
    return false;
}

bool validLetter(QChar c)
{
    // Only uppercase ASCII letters count; a lowercase letter in the file makes it damaged.
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}
} // namespace

LetterStore LetterStore::load(const QString &path, QString *warning)
{
    LetterStore store;
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return store;
    // Bindings are a few hundred bytes; a huge file is not ours.
    const QByteArray data = f.read(1 << 20);
    f.close();
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    // All three conditions must hold: parseable JSON, an object at the top, version 1 and an array
    // under "letters".
    bool good = parseError.error == QJsonParseError::NoError && doc.isObject()
        && doc.object().value(QStringLiteral("version")).toInt() == kStoreVersion
        && doc.object().value(QStringLiteral("letters")).isArray();
    QSet<QChar> seenLetters;
    QSet<QString> seenIdentities;
    if (good) {
        for (const QJsonValue &v : doc.object().value(QStringLiteral("letters")).toArray()) {
            const QJsonObject o = v.toObject();
            const QString letter = o.value(QStringLiteral("letter")).toString();
            const QString identity = o.value(QStringLiteral("identity")).toString();
            // A single bad entry marks the whole file as damaged instead of being skipped. Bad
            // means a letter that is not exactly one uppercase character, an empty identity, or a
            // letter or identity that appeared before.
            if (letter.size() != 1 || !validLetter(letter[0]) || identity.isEmpty()
                || seenLetters.contains(letter[0]) || seenIdentities.contains(identity)) {
                good = false;
                break;
            }
            seenLetters.insert(letter[0]);
            seenIdentities.insert(identity);
            // A missing lastSeen reads as 0, so such a binding is the first to give way in
            // assignLetters.
            store.m_bindings.append({letter[0], identity, qint64(o.value(QStringLiteral("lastSeen")).toDouble())});
        }
    }
    if (!good) {
        // Throws away the entries appended before the bad one was met.
        store.m_bindings.clear();
        const QString aside = path + QStringLiteral(".damaged");
        // The file is only moved aside when its directory can be written to. The warning is set
        // either way.
        if (QFileInfo(QFileInfo(path).path()).isWritable()) {
            // The old ".damaged" copy is removed first because QFile::rename does not overwrite an
            // existing target.
            QFile::remove(aside);
            QFile::rename(path, aside);
        }
        if (warning)
            *warning = QStringLiteral("The drive letter file %1 was damaged; it was set aside and the letters assigned anew.").arg(path);
    }
    return store;
}

bool LetterStore::save(const QString &path, QString *error) const
{
    QJsonArray letters;
    for (const LetterBinding &b : m_bindings)
        letters.append(QJsonObject{{QStringLiteral("letter"), QString(b.letter)},
                                   {QStringLiteral("identity"), b.identity},
                                   {QStringLiteral("lastSeen"), double(b.lastSeen)}});
    const QJsonObject root{{QStringLiteral("version"), kStoreVersion}, {QStringLiteral("letters"), letters}};
    // The directory may not exist yet on the first save.
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    f.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // Permissions are set after the commit, giving owner read-write and read for group and others.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);
    return true;
}

QChar LetterStore::letterOf(const QString &identity) const
{
    for (const LetterBinding &b : m_bindings)
        if (b.identity == identity)
            return b.letter;
    // A null QChar means the identity has no letter; callers test isNull.
    return {};
}

QString LetterStore::identityOf(QChar letter) const
{
    for (const LetterBinding &b : m_bindings)
        if (b.letter == letter)
            return b.identity;
    return {};
}

void LetterStore::bind(QChar letter, const QString &identity, qint64 now)
{
    // Drops both the letter's old owner and the identity's old letter, so each letter and each
    // identity appears at most once.
    m_bindings.erase(std::remove_if(m_bindings.begin(), m_bindings.end(),
                                    [&](const LetterBinding &b) { return b.letter == letter || b.identity == identity; }),
                     m_bindings.end());
    m_bindings.append({letter, identity, now});
    // Sorting by letter gives a stable order, which the pairwise comparison in needsSaving relies
    // on.
    std::sort(m_bindings.begin(), m_bindings.end(),
              [](const LetterBinding &a, const LetterBinding &b) { return a.letter < b.letter; });
}

void LetterStore::rebind(const QString &oldIdentity, const QString &newIdentity, qint64 now)
{
    const QChar letter = letterOf(oldIdentity);
    // Does nothing when the old identity has no letter or the identity did not change.
    if (!letter.isNull() && oldIdentity != newIdentity)
        bind(letter, newIdentity, now);
}

QList<QChar> assignLetters(const QStringList &identities, LetterStore &store, qint64 now, const QSet<QChar> &taken)
{
    QList<QChar> letters(identities.size());
    QSet<QChar> held = taken;
    // First the volumes that have a letter already.
    for (qsizetype i = 0; i < identities.size(); ++i) {
        const QChar bound = store.letterOf(identities[i]);
        // A bound letter is kept only if it is not in taken and is D or later. A volume bound to C
        // therefore falls through to the second pass.
        if (!bound.isNull() && !held.contains(bound) && bound >= QLatin1Char('D')) {
            letters[i] = bound;
            held.insert(bound);
        }
    }
    const QSet<QString> present(identities.begin(), identities.end());
    for (qsizetype i = 0; i < identities.size(); ++i) {
        if (!letters[i].isNull())
            continue;
        QChar chosen;
        // Takes the lowest letter from D that is neither held now nor bound in the store. For
        // example, if D is bound to an absent volume and E is unbound, the volume gets E.
        for (char c = 'D'; c <= 'Z' && chosen.isNull(); ++c) {
            const QChar letter = QLatin1Char(c);
            if (!held.contains(letter) && store.identityOf(letter).isEmpty())
                chosen = letter;
        }
        if (chosen.isNull()) {
            // Every free letter is kept for an absent volume: the one seen longest ago gives way.
            const LetterBinding *oldest = nullptr;
            // Only bindings of absent volumes whose letters are not held and are from D onward can
            // be taken back; the smallest lastSeen wins.
            for (const LetterBinding &b : store.bindings())
                if (!held.contains(b.letter) && !present.contains(b.identity) && b.letter >= QLatin1Char('D')
                    && (!oldest || b.lastSeen < oldest->lastSeen))
                    oldest = &b;
            if (oldest)
                chosen = oldest->letter;
        }
        if (chosen.isNull())
            continue; // more than 23 volumes: no letter
        letters[i] = chosen;
        held.insert(chosen);
    }
    // bind also removes the absent volume's binding when its letter was taken back.
    for (qsizetype i = 0; i < identities.size(); ++i)
        if (!letters[i].isNull())
            store.bind(letters[i], identities[i], now);
    return letters;
}

void withLetterStore(const QString &path, const std::function<void(LetterStore &)> &fn)
{
    const QFileInfo dir(QFileInfo(path).path());
    // When the directory does not exist yet, its parent must be writable so that mkpath can create
    // it.
    const bool writable = dir.exists() ? dir.isWritable() : QFileInfo(dir.path()).isWritable();
    if (!writable) {
        LetterStore store = LetterStore::load(path);
        fn(store);
        return;
    }
    QDir().mkpath(dir.filePath());
    QLockFile lock(path + QStringLiteral(".lock"));
    // A lock older than 30 s is treated as stale, and tryLock waits up to 10 s. Without the lock,
    // fn still runs on the loaded store, but nothing is saved.
    lock.setStaleLockTime(30000);
    const bool locked = lock.tryLock(10000);
    QString warning;
    LetterStore store = LetterStore::load(path, &warning);
    const LetterStore before = store;
    fn(store);
    // After a damaged file was set aside, the warning forces a save, so a fresh file takes its
    // place.
    if (locked && (!warning.isEmpty() || needsSaving(before, store)))
        store.save(path);
}

} // namespace oblivo
