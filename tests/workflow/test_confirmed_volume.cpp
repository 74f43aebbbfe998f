// Only the confirmed volume is ever written: the world changes between the choice and
// the format (volumes mounted, unmounted, replaced), and oblivo-cli wipe formats the
// volume that was confirmed or refuses; every other volume stays as it was, byte for byte.
// A fill alone (the wipe job without its format) holds to its pin the same way.
#include "engine/erase_methods.h"
#include "engine/recording_display.h"
#include "platform/linux/blkid_probe.h"
#include "platform/pinned_volume.h"
#include "workflow/wipe_job.h"
#include "platform/volume_table.h"
#include "support/program_run.h"
#include "support/scratch_volume.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <functional>
#include <unistd.h>

using namespace oblivo;
using namespace oblivo::test;

namespace {

// Each value names one change to the world, made after the confirmation prompt and before the
// format: the other volume gets mounted, the other volume takes the chosen mount point, the chosen
// volume moves to a new directory, its loop device is detached, or it is reformatted in place.
enum class Slip { LowerDeviceMounted, OtherMountedInItsPlace, RemountedElsewhere, Detached, FileSystemReplaced };


ScratchOptions ext4(const QString &label, bool mount)
{
    // 32 << 20 = 32 MiB. The refusal message expects this size as "32 MB".
    return quietExt4(label, 32 << 20, mount);
}

QChar letterOf(const QString &device)
{
    // Each call reads a fresh live table, so the letter reflects the world at that moment. A
    // device without a letter gives a null QChar, which callers check with isNull().
    const VolumeTable table = VolumeTable::live();
    const Volume *v = table.byDevice(device);
    return v ? v->letter : QChar();
}

struct Result {
    // Stays -1 when the program cannot be started or does not end with a normal exit.
    int exitCode = -1;
    QString output;
};

// oblivo-cli wipe DRIVE with a typed confirmation; slip runs while the prompt waits.
Result wipeWithSlip(const QStringList &args, const std::function<void()> &slip)
{
    Result r;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    p.setProcessEnvironment(env);
    // Only "wipe" is prepended. The caller supplies the drive and every option.
    p.start(QStringLiteral(OBLIVO_CLI_EXE), QStringList{QStringLiteral("wipe")} + args);
    if (!p.waitForStarted())
        return r;
    QByteArray output;
    // Output is polled in 200 ms steps until the prompt text shows. The loop also stops if the
    // program exits first, so a failed start cannot hang it.
    while (!output.contains("Type ERASE ALL") && p.state() == QProcess::Running) {
        p.waitForReadyRead(200);
        output += p.readAll();
    }
    // The change runs while the program sits at the prompt, after it has chosen the volume and
    // before it can format. The typed answer is written only afterwards.
    slip();
    p.write("ERASE ALL\n");
    p.closeWriteChannel();
    // The wait is 600000 ms (10 minutes). Its result is not checked; the exit state below decides
    // what is recorded.
    p.waitForFinished(600000);
    output += p.readAll();
    // A crash or a kill maps to -1, so a refused or formatted run can never be mistaken for one.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromLocal8Bit(output);
    return r;
}

QJsonArray drivesJson()
{
    QProcess p;
    // Each call is a separate process, so the letters it reports reflect whatever state the
    // program keeps across runs.
    p.start(QStringLiteral(OBLIVO_CLI_EXE), {QStringLiteral("drives"), QStringLiteral("--json")});
    p.waitForFinished(60000);
    // Only stdout is parsed, so text on stderr cannot spoil the JSON. Output that does not parse
    // gives an empty array.
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

QString letterInJson(const QJsonArray &drives, const QString &device)
{
    // The first entry whose "device" matches wins. An empty string means the device has no entry.
    for (const QJsonValue &d : drives)
        if (d.toObject().value(QStringLiteral("device")).toString() == device)
            return d.toObject().value(QStringLiteral("letter")).toString();
    return {};
}

} // namespace

// Lets Slip be used as a QTest data column.
Q_DECLARE_METATYPE(Slip)

class TestConfirmedVolume : public QObject {
    Q_OBJECT
private slots:
    void slip_data();
    void slip();
    void lettersStayWithTheirVolume();
    void refusals_data();
    void refusals();
    void fillAloneHoldsToItsPin_data();
    void fillAloneHoldsToItsPin();
};

void TestConfirmedVolume::slip_data()
{
    QTest::addColumn<Slip>("slip");
    QTest::addColumn<bool>("formatted"); // else refused
    // This is the only row expected to format. The chosen volume is still the same device at the
    // same place; it merely no longer has the lowest device path.
    QTest::newRow("a volume with a lower device path is mounted") << Slip::LowerDeviceMounted << true;
    QTest::newRow("unmounted, another mounted in its place") << Slip::OtherMountedInItsPlace << false;
    QTest::newRow("remounted elsewhere") << Slip::RemountedElsewhere << false;
    QTest::newRow("loop device detached") << Slip::Detached << false;
    QTest::newRow("file system replaced behind our back") << Slip::FileSystemReplaced << false;
}

void TestConfirmedVolume::slip()
{
    QFETCH(Slip, slip);
    QFETCH(bool, formatted);
    // The throwaway options here are only handed to OBLIVO_REQUIRE_SCRATCH before any volume is
    // built.
    OBLIVO_REQUIRE_SCRATCH(ext4(QStringLiteral("X"), true));
    // The other volume is attached first, so that its device path sorts lower.
    ScratchVolume other(ext4(QStringLiteral("OTHERVOL"), false));
    QVERIFY2(other.ok(), qPrintable(other.error()));
    // The chosen volume is mounted at once, while the other one stays unmounted until a slip
    // mounts it.
    ScratchVolume chosen(ext4(QStringLiteral("CHOSEN"), true));
    QVERIFY2(chosen.ok(), qPrintable(chosen.error()));
    const QChar letter = letterOf(chosen.device());
    QVERIFY(!letter.isNull());
    const QString chosenDevice = chosen.device();
    // Used only by the RemountedElsewhere slip, as the new mount point.
    QTemporaryDir elsewhere;
    QString replacedUuid;
    // The digests are filled inside the slip lambda, after the change. They therefore describe
    // both images exactly as the program finds them when it resumes.
    QByteArray otherBefore, chosenBefore;

    // No --yes is passed, so the program shows the typed confirmation prompt that wipeWithSlip
    // waits for.
    const Result r = wipeWithSlip(
        {QString(letter) + QLatin1Char(':'), QStringLiteral("--fs"), QStringLiteral("NTFS"), QStringLiteral("--quick"),
         QStringLiteral("--label"), QStringLiteral("NEWVOL")},
        [&] {
            // A failing QVERIFY or QCOMPARE inside this lambda returns only from the lambda. The
            // failure is recorded, but the wipe still gets its answer.
            switch (slip) {
            case Slip::LowerDeviceMounted:
                QVERIFY(other.mount());
                break;
            case Slip::OtherMountedInItsPlace:
                QVERIFY(chosen.unmount());
                // The other volume's device is mounted on the directory the chosen volume just
                // left.
                QCOMPARE(ScratchVolume::run(QStringLiteral("mount"), {other.device(), chosen.mountPoint()}), 0);
                break;
            case Slip::RemountedElsewhere:
                QVERIFY(chosen.unmount());
                QCOMPARE(ScratchVolume::run(QStringLiteral("mount"), {chosen.device(), elsewhere.path()}), 0);
                break;
            case Slip::Detached:
                QVERIFY(chosen.detach());
                break;
            case Slip::FileSystemReplaced:
                QVERIFY(chosen.unmount());
                // mkfs.ext4 rebuilds the chosen device with the same label. -F forces the
                // overwrite and -q keeps it quiet.
                QCOMPARE(ScratchVolume::run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"),
                                                                         QStringLiteral("-L"), QStringLiteral("CHOSEN"),
                                                                         chosen.device()}),
                         0);
                QVERIFY(chosen.mount());
                // The UUID of the new file system is recorded, so that afterwards it can prove the
                // program wrote nothing after the replacement.
                replacedUuid = QString::fromStdString(linux_platform::probeBlockDevice(chosen.device().toStdString()).uuid);
                break;
            }
            otherBefore = imageDigest(other.image());
            chosenBefore = imageDigest(chosen.image());
        });
    // These digests are taken before the cleanup below, so they capture the images exactly as the
    // program left them.
    const QByteArray otherAfter = imageDigest(other.image());
    const QByteArray chosenAfter = imageDigest(chosen.image());
    // Put the world back before the checks can leave early.
    if (slip == Slip::OtherMountedInItsPlace)
        ScratchVolume::run(QStringLiteral("umount"), {chosen.mountPoint()});
    if (slip == Slip::RemountedElsewhere)
        ScratchVolume::run(QStringLiteral("umount"), {elsewhere.path()});

    // In every row the other volume must be unchanged byte for byte.
    QCOMPARE(otherAfter, otherBefore);
    if (formatted) {
        QVERIFY2(r.exitCode == 0, qPrintable(r.output));
        const auto probe = linux_platform::probeBlockDevice(chosenDevice.toStdString());
        QCOMPARE(QString::fromStdString(probe.type), QStringLiteral("ntfs"));
        QCOMPARE(QString::fromStdString(probe.label), QStringLiteral("NEWVOL"));
        // Our own format keeps the letter.
        QCOMPARE(letterOf(chosenDevice), letter);
    } else {
        // Exit code 3 marks a refusal. The message must name the letter, the old label, the size
        // and the device the user confirmed.
        QVERIFY2(r.exitCode == 3, qPrintable(r.output));
        QVERIFY2(r.output.contains(QStringLiteral("Drive %1: is no longer the volume you chose (CHOSEN, 32 MB, %2): nothing was written.")
                                       .arg(letter)
                                       .arg(chosenDevice)),
                 qPrintable(r.output));
        QVERIFY2(!r.output.contains(QLatin1String("Prepare to Format")), qPrintable(r.output));
        // A refused run leaves the chosen image identical to its state right after the change.
        QCOMPARE(chosenAfter, chosenBefore);
        if (slip == Slip::FileSystemReplaced)
            QCOMPARE(QString::fromStdString(linux_platform::probeBlockDevice(chosenDevice.toStdString()).uuid), replacedUuid);
    }
}

void TestConfirmedVolume::lettersStayWithTheirVolume()
{
    OBLIVO_REQUIRE_SCRATCH(ext4(QStringLiteral("X"), true));
    // LATER is attached first and left unmounted. Mounting it later brings in a lower device path
    // than MINE.
    ScratchVolume later(ext4(QStringLiteral("LATER"), false));
    QVERIFY2(later.ok(), qPrintable(later.error()));
    ScratchVolume mine(ext4(QStringLiteral("MINE"), true));
    QVERIFY2(mine.ok(), qPrintable(mine.error()));
    // Each look is a new process, as after a restart of the program.
    const QString letter = letterInJson(drivesJson(), mine.device());
    QVERIFY(!letter.isEmpty());

    QVERIFY(later.mount()); // a lower device path comes
    // A volume with a lower device path appearing must not shift the letter of an existing volume.
    QCOMPARE(letterInJson(drivesJson(), mine.device()), letter);
    const QString laterLetter = letterInJson(drivesJson(), later.device());
    QVERIFY(!laterLetter.isEmpty() && laterLetter != letter);

    QVERIFY(mine.unmount()); // gone for a while: nobody takes its letter
    ScratchVolume newcomer(ext4(QStringLiteral("NEWCOMER"), true));
    QVERIFY2(newcomer.ok(), qPrintable(newcomer.error()));
    const QString newcomerLetter = letterInJson(drivesJson(), newcomer.device());
    // The letter of the unmounted MINE is not handed to the newcomer.
    QVERIFY(!newcomerLetter.isEmpty() && newcomerLetter != letter);

    QTemporaryDir elsewhere; // back, at another place
    QCOMPARE(ScratchVolume::run(QStringLiteral("mount"), {mine.device(), elsewhere.path()}), 0);
    // The letter is read first and compared only after the unmount, so a failing QCOMPARE cannot
    // leave the temporary mount behind.
    const QString back = letterInJson(drivesJson(), mine.device());
    ScratchVolume::run(QStringLiteral("umount"), {elsewhere.path()});
    QCOMPARE(back, letter);

    // A clone (same UUID) is another drive with its own letter.
    QVERIFY(later.unmount());
    ScratchOptions cloneOptions = ext4(QString(), false);
    // Same size as the ext4 helper gives, but with no file system, so dd can fill it with an exact
    // copy.
    cloneOptions.fs = ScratchFs::None;
    ScratchVolume clone(cloneOptions);
    QVERIFY2(clone.ok(), qPrintable(clone.error()));
    // dd copies all of LATER into the clone in 1 MiB blocks, so both carry the same UUID.
    QCOMPARE(ScratchVolume::run(QStringLiteral("dd"), {QStringLiteral("if=") + later.device(), QStringLiteral("of=") + clone.device(),
                                                       QStringLiteral("bs=1M"), QStringLiteral("status=none")}),
             0);
    QVERIFY(later.mount());
    QTemporaryDir cloneMount;
    QCOMPARE(ScratchVolume::run(QStringLiteral("mount"), {clone.device(), cloneMount.path()}), 0);
    // One listing is taken while both copies are mounted. The clone is unmounted right after,
    // before any check can return early.
    const QJsonArray drives = drivesJson();
    ScratchVolume::run(QStringLiteral("umount"), {cloneMount.path()});
    const QString a = letterInJson(drives, later.device()), b = letterInJson(drives, clone.device());
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    // LATER keeps the letter it got earlier in this test, and the clone gets a different one.
    QCOMPARE(a, laterLetter);
    QVERIFY(a != b);
}

void TestConfirmedVolume::refusals_data()
{
    QTest::addColumn<QString>("where");  // "system", "program" or "settings"
    QTest::addColumn<QString>("message");
    // On the system row the drive given is "C:", and the expected message says that volume holds
    // the running system.
    QTest::newRow("the system volume") << "system" << "holds the running system";
    // On the program row a copy of the CLI is placed on the scratch volume and started from there,
    // so the program must refuse its own volume.
    QTest::newRow("the volume of the running program") << "program" << "which Oblivo is using";
}

void TestConfirmedVolume::refusals()
{
    QFETCH(QString, where);
    QFETCH(QString, message);
    OBLIVO_REQUIRE_SCRATCH(ext4(QStringLiteral("X"), true));
    ScratchOptions options = ext4(QStringLiteral("HOLDS"), true);
    // 160 << 20 = 160 MiB.
    options.size = 160 << 20; // room for a copy of the program, also a sanitizer build of it
    ScratchVolume volume(options);
    QVERIFY2(volume.ok(), qPrintable(volume.error()));
    QString program = QStringLiteral(OBLIVO_CLI_EXE);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString drive = QString(letterOf(volume.device())) + QLatin1Char(':');
    if (where == QLatin1String("system")) {
        drive = QStringLiteral("C:");
    } else if (where == QLatin1String("program")) {
        program = volume.mountPoint() + QStringLiteral("/oblivo-cli");
        QVERIFY(QFile::copy(QStringLiteral(OBLIVO_CLI_EXE), program));
        // Read once, so that running it updates no access time after the checksum.
        QFile read(program);
        QVERIFY(read.open(QIODevice::ReadOnly) && !read.readAll().isEmpty());
    } else {
        QDir().mkpath(volume.mountPoint() + QStringLiteral("/config/Oblivo"));
        QFile settings(volume.mountPoint() + QStringLiteral("/config/Oblivo/registry.conf"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[Software]\n");
        settings.close();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), volume.mountPoint() + QStringLiteral("/config"));
    }
    // The digest is taken after all setup writes. Comparing it at the end proves the program wrote
    // nothing.
    const QByteArray before = imageDigest(volume.image());
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setProcessEnvironment(env);
    // --yes removes the prompt, so any refusal must come from the volume checks alone.
    p.start(program, {QStringLiteral("wipe"), drive, QStringLiteral("--fs"), QStringLiteral("NTFS"), QStringLiteral("--quick"),
                      QStringLiteral("--yes")});
    // 120000 ms (2 minutes).
    QVERIFY(p.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(p.readAll());
    QVERIFY2(p.exitCode() == 3, qPrintable(output));
    QVERIFY2(output.contains(message), qPrintable(output));
    // A refusal must come before formatting starts.
    QVERIFY2(!output.contains(QLatin1String("Prepare to Format")), qPrintable(output));
    QCOMPARE(imageDigest(volume.image()), before);
}

void TestConfirmedVolume::fillAloneHoldsToItsPin_data()
{
    QTest::addColumn<Slip>("slip");
    QTest::addColumn<bool>("filled"); // else refused
    // As in slip_data, only the row that leaves the chosen volume in place is expected to run.
    QTest::newRow("a volume with a lower device path is mounted") << Slip::LowerDeviceMounted << true;
    QTest::newRow("unmounted, another mounted in its place") << Slip::OtherMountedInItsPlace << false;
    QTest::newRow("remounted elsewhere") << Slip::RemountedElsewhere << false;
}

// Pinned, then the world changes, then the fill is started: it fills the pinned volume
// where it still is, or nothing.
void TestConfirmedVolume::fillAloneHoldsToItsPin()
{
    QFETCH(Slip, slip);
    QFETCH(bool, filled);
    OBLIVO_REQUIRE_SCRATCH(ext4(QStringLiteral("X"), true));
    ScratchVolume other(ext4(QStringLiteral("OTHERVOL"), false));
    QVERIFY2(other.ok(), qPrintable(other.error()));
    ScratchVolume chosen(ext4(QStringLiteral("CHOSEN"), true));
    QVERIFY2(chosen.ok(), qPrintable(chosen.error()));
    const VolumeTable table = VolumeTable::live();
    const Volume *volume = table.byDevice(chosen.device());
    QVERIFY(volume);
    WipeRequest request;
    // The pin is taken from the live table before the change. format = false makes the job a fill
    // only.
    request.volume = PinnedVolume::of(*volume);
    request.format = false;
    request.methodCaption = MethodCaption(0);

    QTemporaryDir elsewhere;
    // The default branch serves the RemountedElsewhere row, the only remaining one.
    switch (slip) {
    case Slip::LowerDeviceMounted:
        QVERIFY(other.mount());
        break;
    case Slip::OtherMountedInItsPlace:
        QVERIFY(chosen.unmount());
        QCOMPARE(ScratchVolume::run(QStringLiteral("mount"), {other.device(), chosen.mountPoint()}), 0);
        break;
    default:
        QVERIFY(chosen.unmount());
        QCOMPARE(ScratchVolume::run(QStringLiteral("mount"), {chosen.device(), elsewhere.path()}), 0);
        break;
    }
    // Digests are taken after the change and before the job starts. The job must leave the other
    // image equal to these and change the chosen image only if it fills.
    const QByteArray otherBefore = imageDigest(other.image()), chosenBefore = imageDigest(chosen.image());

    RecordingDisplay display;
    WipeJob job(display);
    job.setRestorePauseMs(0);
    bool ended = false;
    // The job runs asynchronously. QTRY_VERIFY_WITH_TIMEOUT spins the event loop for up to 120000
    // ms until finished sets the flag.
    connect(&job, &WipeJob::finished, this, [&] { ended = true; });
    job.run(request);
    QTRY_VERIFY_WITH_TIMEOUT(ended, 120000);
    const QByteArray otherAfter = imageDigest(other.image()), chosenAfter = imageDigest(chosen.image());
    if (slip == Slip::OtherMountedInItsPlace)
        ScratchVolume::run(QStringLiteral("umount"), {chosen.mountPoint()});
    if (slip == Slip::RemountedElsewhere)
        ScratchVolume::run(QStringLiteral("umount"), {elsewhere.path()});

    QCOMPARE(otherAfter, otherBefore);
    if (filled) {
        QVERIFY2(job.outcome() == WipeJob::Outcome::Completed, qPrintable(job.failureText()));
        // A completed fill must have written to the chosen image.
        QVERIFY(chosenAfter != chosenBefore);
    } else {
        QCOMPARE(job.outcome(), WipeJob::Outcome::Refused);
        QVERIFY2(job.failureText().contains(QStringLiteral("is no longer the volume you chose")), qPrintable(job.failureText()));
        QCOMPARE(chosenAfter, chosenBefore);
    }
}

QTEST_GUILESS_MAIN(TestConfirmedVolume)
#include "test_confirmed_volume.moc"
