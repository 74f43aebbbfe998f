#pragma once
#include <QObject>

namespace oblivo {

// Tells when volumes may have come or gone: mounts changed, block devices appeared or
// disappeared. Several changes in a row come out as one signal.
class DriveWatch : public QObject {
    Q_OBJECT
public:
    explicit DriveWatch(QObject *parent = nullptr);
    ~DriveWatch() override;

signals:
    void changed();

private:
    struct Impl;
    Impl *m_impl;
};

} // namespace oblivo
