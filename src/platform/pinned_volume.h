#pragma once
// The volume the user confirmed, captured at the choice and handed to every step that
// writes later (the formatter, the fill): each checks it before its first byte, so a
// letter that now names another volume can never redirect a wipe.
#include "platform/volume_table.h"

#include <QString>
#include <QStringList>

namespace oblivo {

struct PinnedVolume {
    QChar letter;
    QString device;
    quint64 deviceNumber = 0;
    QString uuid;
    int64_t deviceSize = 0;
    QString mountPoint;
    quint64 mountDeviceNumber = 0;
    QString label;

    static PinnedVolume of(const Volume &volume);
    bool isSet() const { return !device.isEmpty(); }

    // "VIC, 160 MB, /dev/loop8"
    QString shortText() const;
    // "Drive E: is no longer the volume you chose (VIC, 160 MB, /dev/loop8): nothing was written."
    QString refusalText() const;

    // Empty when now (what the letter names at this moment) is still the chosen volume;
    // else the refusal. The mount point counts: a volume remounted elsewhere is refused.
    QString mismatch(const Volume *now) const;

    // The formatter's extra options: /dev:PATH /devno:MAJ:MIN /uuid:UUID /size:BYTES /mount:PATH.
    QStringList formatterArguments() const;
    // Takes those options out of args into a pin; false with a message when one is malformed.
    static bool takeFormatterArguments(QStringList &args, PinnedVolume *pin, QString *error);
};

} // namespace oblivo
