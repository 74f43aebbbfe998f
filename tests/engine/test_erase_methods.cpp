#include "engine/erase_methods.h"

#include <QTest>

using namespace oblivo;

class TestEraseMethods : public QObject {
    Q_OBJECT
private slots:
    void placeholder() { QCOMPARE(PassCount(6), 35); }
};

QTEST_GUILESS_MAIN(TestEraseMethods)
#include "test_erase_methods.moc"
