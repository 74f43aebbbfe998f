#pragma once
// Drive letters bound to volume identities, kept per machine in one small file so that a
// volume keeps its letter across unmount, remount elsewhere, re-plugging and restarts.
#include <QChar>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace oblivo {

struct LetterBinding {
    QChar letter;
    QString identity;
    qint64 lastSeen = 0; // seconds since the epoch
};

class LetterStore {
public:
    // Reads the bindings; a damaged file is moved aside (when writable) and the store
    // starts empty. A missing file is an empty store.
    static LetterStore load(const QString &path, QString *warning = nullptr);
    // Atomic: a temporary file beside it, renamed over it. World-readable, owner-written.
    bool save(const QString &path, QString *error = nullptr) const;

    QChar letterOf(const QString &identity) const;
    QString identityOf(QChar letter) const;
    void bind(QChar letter, const QString &identity, qint64 now);
    // Our own format gives the volume a new identity; the letter goes with it.
    void rebind(const QString &oldIdentity, const QString &newIdentity, qint64 now);

    const QList<LetterBinding> &bindings() const { return m_bindings; }

private:
    QList<LetterBinding> m_bindings;
};

// Letters for the present volumes, in the order given (device order). A volume keeps
// its bound letter; a new one gets the lowest letter from D that no present volume holds
// and no absent one is bound to; when none is left, the binding of the absent volume
// seen longest ago gives way. Identities must be unique. Letters in taken (A, B, C as the
// caller assigned them) are never handed out. A null letter means none was left.
QList<QChar> assignLetters(const QStringList &identities, LetterStore &store, qint64 now,
                           const QSet<QChar> &taken);

// Runs fn with the store at path locked against other processes of this machine, then
// saves it when fn changed it and the file can be written. Without write access the
// store is read, used and left as it is.
void withLetterStore(const QString &path, const std::function<void(LetterStore &)> &fn);

} // namespace oblivo
