// The format driver: line assembly, its decisions on each line, the command it builds,
// and whole runs against a console program that plays a script.
#include "workflow/console_line_assembler.h"
#include "workflow/format_driver.h"
#include "workflow/replace_all.h"
#include "engine/recording_display.h"
#include "platform/linux/blkid_probe.h"
#include "platform/volume_table.h"
#include "support/scratch_volume.h"
#include "workflow/wipe_job.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>
#include <QTimer>

using namespace oblivo;
using namespace oblivo::test;
using oblivo::test::RecordingDisplay;

// Lets ReadDecision::Kind be used as a QTest data column.
Q_DECLARE_METATYPE(oblivo::ReadDecision::Kind)

class TestFormatDriver : public QObject {
    Q_OBJECT
private slots:
    void replaceAll_data();
    void replaceAll();
    void percentText_data();
    void percentText();
    void assembler_data();
    void assembler();
    void decide_data();
    void decide();
    void command_data();
    void command();
    void run_data();
    void run();
    void stopAndClose_data();
    void stopAndClose();
    void formatterMissing();
    void untrustedFormatter_data();
    void untrustedFormatter();
    void chosenVolumeChecked_data();
    void chosenVolumeChecked();
    void writeLineLimit();
    void successWithoutFormatIsNoFormat();

private:
    // Lives as long as the test object. writeScript reuses fixed file names inside it, so each
    // call overwrites the previous script.
    QTemporaryDir m_dir;
    QString writeScript(const QString &text);
};

void TestFormatDriver::replaceAll_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("result");
    QTest::newRow("blanks removed") << "MY DATA 2" << " " << "" << "MYDATA2";
    // Scanning resumes after the inserted text: "aa" with each "a" replaced by "aa" gives "aaaa",
    // not an endless loop.
    QTest::newRow("inserted text not searched again") << "aa" << "a" << "aa" << "aaaa";
    QTest::newRow("case-sensitive") << "Drive drive" << "drive" << "X" << "Drive X";
    // Matches are taken left to right without overlap: in "aaa" the first two characters become
    // "b" and the last "a" stays, giving "ba".
    QTest::newRow("left to right, no overlap") << "aaa" << "aa" << "b" << "ba";
    // An empty search text leaves the source unchanged.
    QTest::newRow("empty find") << "abc" << "" << "x" << "abc";
    QTest::newRow("not found") << "abc" << "z" << "x" << "abc";
    // Only $drive is replaced. $filesystem stays as it is.
    QTest::newRow("placeholder") << " $drive /FS:$filesystem" << "$drive" << "E:" << " E: /FS:$filesystem";
}

void TestFormatDriver::replaceAll()
{
    QFETCH(QString, source);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(QString, result);
    QCOMPARE(oblivo::replaceAll(source, find, replacement), result);
}

void TestFormatDriver::percentText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<bool>("percent");
    // Percent text is a whole number from 0 to 100, and blanks around it are allowed (" 42\t").
    // Number text accepts digits, '.' and '-', even with nothing else, and the empty string, but
    // no blanks and no '+'.
    QTest::newRow("10") << "10" << true << true;
    QTest::newRow("100") << "100" << true << true;
    QTest::newRow("0") << "0" << true << true;
    QTest::newRow("101") << "101" << true << false;
    QTest::newRow("1.5") << "1.5" << true << false;
    QTest::newRow("minus") << "-" << true << false;
    QTest::newRow("empty") << "" << true << false;
    QTest::newRow("padded") << " 42\t" << false << true;
    QTest::newRow("word") << "Format" << false << false;
    QTest::newRow("plus") << "+5" << false << false;
}

void TestFormatDriver::percentText()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QFETCH(bool, percent);
    QCOMPARE(isNumberText(text), number);
    QCOMPARE(isPercentText(text), percent);
}

void TestFormatDriver::assembler_data()
{
    QTest::addColumn<QList<QByteArray>>("blocks");
    QTest::addColumn<QStringList>("lines"); // "+" prefix: starts a new line, "~": re-delivery
    QTest::newRow("two lines in one block") << QList<QByteArray>{"one\ntwo\n"} << QStringList{"+one", "+two"};
    // The fragment at the end of a block is delivered as a new line. Each later block that extends
    // it delivers the whole text again with a "~" mark, and the lone "\n" re-delivers it once more
    // to finish it.
    QTest::newRow("unfinished at block end, then whole")
        << QList<QByteArray>{"Proceed with Fo", "rmat (Y/N)? ", "\n"}
        << QStringList{"+Proceed with Fo", "~Proceed with Format (Y/N)? ", "~Proceed with Format (Y/N)? "};
    // "\r" returns to column 0, so within one block only the last overwrite is delivered. The next
    // block's text re-delivers the same line as "~55 percent completed.".
    QTest::newRow("carriage return overwrites")
        << QList<QByteArray>{"9 percent completed.\r10 percent completed.\r", "55 percent completed.\r"}
        << QStringList{"+10 percent completed.", "~55 percent completed."};
    // "Done" overwrites only the first four characters "100 ", so the rest of the old text stays:
    // "Donepercent completed.".
    QTest::newRow("shorter text keeps the rest") << QList<QByteArray>{"100 percent completed.\rDone\n"}
                                                 << QStringList{"+Donepercent completed."};
    // Two backspaces move back onto 'b', and 'X' overwrites it, giving "aXc".
    QTest::newRow("backspace") << QList<QByteArray>{"abc\b\bX\n"} << QStringList{"+aXc"};
    QTest::newRow("backspace stops at start") << QList<QByteArray>{"\b\bab\n"} << QStringList{"+ab"};
    // A tab becomes eight blanks, regardless of column.
    QTest::newRow("tab is eight blanks") << QList<QByteArray>{"a\tb\n"} << QStringList{"+a        b"};
    // The explicit length 6 keeps the embedded NUL, which would otherwise end the string literal.
    QTest::newRow("nul and bel are blanks") << QList<QByteArray>{QByteArray("a\0b\ac\n", 6)} << QStringList{"+a b c"};
    QTest::newRow("crlf") << QList<QByteArray>{"Format complete.\r\n"} << QStringList{"+Format complete."};
    QTest::newRow("empty line delivered on lf") << QList<QByteArray>{"\n"} << QStringList{"+"};
#ifndef Q_OS_WIN // the console's code page is not UTF-8 there
    // A lead byte without its continuation byte is held back, so the first block delivers only
    // "M". The next block completes "Müll" as a re-delivery.
    QTest::newRow("utf-8 split between blocks") << QList<QByteArray>{"M\xc3", "\xbcll\n"} << QStringList{"+M", "~Müll"};
#endif
}

void TestFormatDriver::assembler()
{
    QFETCH(QList<QByteArray>, blocks);
    QFETCH(QStringList, lines);
    ConsoleLineAssembler a;
    QStringList got;
    for (const QByteArray &b : blocks)
        for (const auto &l : a.feed(b))
            got << (l.startsOnNewLine ? QStringLiteral("+") : QStringLiteral("~")) + l.text;
    QCOMPARE(got, lines);
}

void TestFormatDriver::decide_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<ReadDecision::Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    using K = ReadDecision;
    // Every row is decided with drive "E:" and current label "OLD". This prompt is answered "Y"
    // whatever its case and surrounding blanks.
    QTest::newRow("proceed, any case and blanks") << "  PROCEED with Format (Y/N)?  " << K::Answer << "Y" << 0;
    QTest::newRow("current label for E") << "Enter current volume label for drive E: " << K::Answer << "OLD" << 0;
    // The label prompt is answered only for the drive being formatted. For any other drive it
    // stays silent.
    QTest::newRow("current label for another drive") << "Enter current volume label for drive F: " << K::Silent << ""
                                                     << 0;
    QTest::newRow("press enter") << "and press ENTER when ready..." << K::Answer << "" << 0;
    QTest::newRow("label 32") << "Volume label (32 characters, ENTER for none)? " << K::Answer << "OLD" << 0;
    QTest::newRow("label 11") << "Volume label (11 characters, ENTER for none)? " << K::Answer << "OLD" << 0;
    QTest::newRow("format another") << "Format another (Y/N)?" << K::Answer << "N" << 0;
    QTest::newRow("quickformat another") << "QuickFormat another (Y/N)?" << K::Answer << "N" << 0;
    QTest::newRow("warning") << "WARNING, ALL DATA ON NON-REMOVABLE DISK" << K::Silent << "" << 0;
    QTest::newRow("will be lost") << "DRIVE E: Will Be Lost!" << K::Silent << "" << 0;
    // A prompt already followed by an answer gets no second answer.
    QTest::newRow("prompt with echoed answer") << "Proceed with Format (Y/N)? Y" << K::Silent << "" << 0;
    QTest::newRow("insert disk") << "Insert new disk for drive E:" << K::Silent << "" << 0;
    QTest::newRow("10 percent") << "10 percent completed." << K::Percent << "" << 10;
    QTest::newRow("100 percent") << "100 percent completed." << K::Percent << "" << 100;
    // 101 and 1.5 fail the percent test, so their lines are logged rather than shown as progress.
    QTest::newRow("101 logged") << "101 percent completed." << K::Log << "101 percent completed." << 0;
    QTest::newRow("1.5 logged") << "1.5 percent" << K::Log << "1.5 percent" << 0;
    QTest::newRow("minus logged") << "- done" << K::Log << "- done" << 0;
    QTest::newRow("word keeps trailing blank") << "Verifying " << K::Log << "Verifying " << 0;
    QTest::newRow("six leading blanks go") << "      Formatting 10 MB" << K::Log << "Formatting 10 MB" << 0;
    // Six leading blanks are removed entirely. Twelve leave one blank in front of the text.
    QTest::newRow("twelve leading blanks keep one") << "            x" << K::Log << " x" << 0;
    QTest::newRow("blank-only dropped") << "   \t " << K::Drop << "" << 0;
    // The leading blank makes the first token empty, so the line is not read as progress; it is
    // logged without the blank.
    QTest::newRow("leading blank: empty token logged") << " 10 percent" << K::Log << "10 percent" << 0;
}

void TestFormatDriver::decide()
{
    QFETCH(QString, line);
    QFETCH(ReadDecision::Kind, kind);
    QFETCH(QString, text);
    QFETCH(int, value);
    const ReadDecision d = decideRead(line, QStringLiteral("E:"), QStringLiteral("OLD"));
    QCOMPARE(d.kind, kind);
    QCOMPARE(d.text, text);
    QCOMPARE(d.value, value);
}

void TestFormatDriver::command_data()
{
    QTest::addColumn<bool>("quick");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("quick") << true << false << "BLANK" << "format.com E: /FS:NTFS /v:BLANK /q /x"
                           << QStringList{"E:", "/FS:NTFS", "/v:BLANK", "/q", "/x"};
    // Without quick the shown text keeps an empty slot, hence two blanks before /x, while the
    // argument list simply has no /q.
    QTest::newRow("full: two blanks") << false << false << "BLANK" << "format.com E: /FS:NTFS /v:BLANK  /x"
                                      << QStringList{"E:", "/FS:NTFS", "/v:BLANK", "/x"};
    QTest::newRow("with /y") << true << true << "BLANK" << "format.com E: /FS:NTFS /v:BLANK /q /x /y"
                             << QStringList{"E:", "/FS:NTFS", "/v:BLANK", "/q", "/x", "/y"};
    // A label is one argument whatever it holds; only the shown text takes the placeholder.
    QTest::newRow("label with placeholder and shell text") << true << false << "\t$quick;rm\n"
                                                           << "format.com E: /FS:NTFS /v:/q;rm /q /x"
                                                           << QStringList{"E:", "/FS:NTFS", "/v:$quick;rm", "/q", "/x"};
}

void TestFormatDriver::command()
{
    QFETCH(bool, quick);
    QFETCH(bool, yes);
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(QStringList, args);
    const FormatCommand c = buildFormatCommand(QStringLiteral("format.com"), QLatin1Char('E'), QStringLiteral("NTFS"),
                                               label, quick, yes);
    QCOMPARE(c.text, text);
    QCOMPARE(c.arguments, args);
}

QString TestFormatDriver::writeScript(const QString &text)
{
    // The script and log names are fixed, so each call replaces the previous files.
    const QString path = m_dir.filePath(QStringLiteral("script.txt"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
    // The paths are passed through environment variables that programs started afterwards inherit.
    // The return value is the log path.
    qputenv("SCRIPTED_CONSOLE", QFile::encodeName(path));
    qputenv("SCRIPTED_CONSOLE_LOG", QFile::encodeName(m_dir.filePath(QStringLiteral("log.txt"))));
    return m_dir.filePath(QStringLiteral("log.txt"));
}

static QStringList readLog(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    // Empty lines are dropped. A log that was never written reads as an empty list.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestFormatDriver::run_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("currentLabel");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("logLines");
    QTest::addColumn<bool>("wiperStarted");
    QTest::addColumn<QString>("status");

    // The current label prompt is expected to be answered with "OLD", then the proceed prompt with
    // "Y". Each answer is logged with its trailing "\r".
    QTest::newRow("completed")
        << "p The type of the file system is NTFS.\\n\n"
           "p Enter current volume label for drive E: \na\n"
           "p WARNING, ALL DATA ON NON-REMOVABLE DISK\\nDRIVE E: WILL BE LOST!\\nProceed with Format (Y/N)? \na\n"
           "p \\n      Formatting 10 MB\\n\ns 50\np 10 percent completed.\\r\ns 400\n"
           "p 100 percent completed.\\r\\n\np Format complete.\\n\nx 0\n"
        << "OLD" << QStringList{"answer:OLD\r", "answer:Y\r"}
        << QStringList{"Prepare to Format...", "The type of the file system is NTFS.", "Formatting 10 MB",
                       "Format complete."}
        << true << "  Formatting completed.";
    // An empty current label is answered with an empty line.
    QTest::newRow("no label: empty answer")
        << "p Enter current volume label for drive E: \na\np \\n\nx 0\n" << "" << QStringList{"answer:\r"}
        << QStringList{"Prepare to Format..."} << true << "  Formatting completed.";
    // A formatter that fails before any prompt gets no answers. "Can not format." is added after
    // its own text, and no wiper starts.
    QTest::newRow("failed") << "p Invalid volume label\\n\nx 4\n" << "OLD" << QStringList{}
                            << QStringList{"Prepare to Format...", "Invalid volume label", "Can not format."} << false
                            << "  Can not format.";
}

void TestFormatDriver::run()
{
    QFETCH(QString, script);
    QFETCH(QString, currentLabel);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, logLines);
    QFETCH(bool, wiperStarted);
    QFETCH(QString, status);
    const QString log = writeScript(script);
    RecordingDisplay display;
    // The display starts as it looks during a run, with start hidden and stop visible, so the
    // failure branch can show that the buttons are restored.
    display.startVisible = false;
    display.stopVisible = true;
    FormatDriver driver(display);
    driver.formatterPath = QStringLiteral(SCRIPTED_CONSOLE_EXE);
    driver.labelOf = [&](QChar) { return currentLabel; };
    driver.fileSystemText = [] { return QStringLiteral("NTFS"); };
    driver.quickFormat = [] { return true; };
    int wipers = 0;
    driver.startWiper = [&] { ++wipers; };
    QStringList hints;
    driver.trayHint = [&](const QString &h) { hints << h; };
    driver.newLabel = QStringLiteral("BLANK");

    driver.runFormat(QLatin1Char('E'));
    // runFormat has already returned at this point, so the run must have ended.
    QVERIFY(driver.formatEnded);
    QCOMPARE(driver.driveSpec, QStringLiteral("E:"));
    QCOMPARE(driver.currentLabel, currentLabel);
    const QStringList got = readLog(log);
    // The first log line holds the arguments the scripted console received. They come from
    // quickFormat returning true and the label BLANK.
    QCOMPARE(got.value(0), QStringLiteral("args:E: /FS:NTFS /v:BLANK /q /x"));
    QCOMPARE(got.mid(1), answers);
    QCOMPARE(display.texts(), logLines);
    QCOMPARE(wipers, wiperStarted ? 1 : 0);
    QCOMPARE(display.status, status);
    if (wiperStarted) {
        QCOMPARE(display.pos, 100);
        // Only the "completed" row prints a 10% line, which must show up in both the status
        // history and the tray hints.
        if (QTest::currentDataTag() == QLatin1String("completed")) {
            QVERIFY(display.statusHistory.contains(QStringLiteral("  Formatting...10%")));
            QVERIFY(hints.contains(QStringLiteral("  Formatting...10%")));
        }
    } else {
        QCOMPARE(display.lines.last().icon, 1);
        // After a failure, start and the other controls are enabled again and stop is hidden.
        QVERIFY(display.startVisible && display.startEnabled && !display.stopVisible);
        QVERIFY(display.verifyEnabled && display.refreshEnabled && display.optionsEnabled);
    }
}

void TestFormatDriver::stopAndClose_data()
{
    QTest::addColumn<bool>("close");
    QTest::newRow("stop") << false;
    QTest::newRow("close") << true;
}

void TestFormatDriver::stopAndClose()
{
    QFETCH(bool, close);
    writeScript(QStringLiteral("p 5 percent completed.\\r\ns 20000\nx 0\n"));
    RecordingDisplay display;
    FormatDriver driver(display);
    driver.formatterPath = QStringLiteral(SCRIPTED_CONSOLE_EXE);
    int wipers = 0;
    driver.startWiper = [&] { ++wipers; };
    driver.newLabel = QStringLiteral("X");
    // What "Stop" and "Close" do once the formatter is running.
    display.onStatus = [&](RecordingDisplay &) {
        if (display.status != QLatin1String("  Formatting...5%"))
            return;
        QTimer::singleShot(0, [&] {
            if (close)
                driver.formatEnded = true;
            driver.formatStopped = true;
            driver.formatProcess.terminate();
        });
    };
    QElapsedTimer timer;
    timer.start();
    driver.runFormat(QLatin1Char('E'));
    // runFormat must return within 10000 ms of the terminate.
    QVERIFY(timer.elapsed() < 10000);
    if (close)
        QTRY_VERIFY(!driver.formatterRunning());
    QCOMPARE(wipers, 0);
    // A stopped run starts no wiper. It logs and shows "Formatting stopped." and restores the
    // buttons.
    QCOMPARE(display.texts().last(), QStringLiteral("Formatting stopped."));
    QCOMPARE(display.status, QStringLiteral("  Formatting stopped."));
    QVERIFY(display.startVisible && !display.stopVisible);
}

void TestFormatDriver::formatterMissing()
{
    RecordingDisplay display;
    display.startVisible = false;
    display.stopVisible = true;
    FormatDriver driver(display);
    // The path inside m_dir does not exist, so the formatter cannot start.
    driver.formatterPath = m_dir.filePath(QStringLiteral("no-such-formatter"));
    int wipers = 0;
    driver.startWiper = [&] { ++wipers; };
    driver.runFormat(QLatin1Char('E'));
    QCOMPARE(wipers, 0);
    // Exactly three lines are expected: the second names the missing path and the third is "Can
    // not format.".
    QCOMPARE(display.lines.size(), 3);
    QVERIFY(display.lines[1].text.contains(QLatin1String("no-such-formatter")));
    QCOMPARE(display.lines[2].text, QStringLiteral("Can not format."));
    QVERIFY(display.startVisible && display.startEnabled && !display.stopVisible);
    QVERIFY(display.verifyEnabled && display.refreshEnabled && display.optionsEnabled);
}

void TestFormatDriver::untrustedFormatter_data()
{
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("dirMode");
    QTest::addColumn<bool>("refused");
    QTest::newRow("root's own, 0755") << 0755 << 0755 << false;
    // A program the group can write is refused, and so is a directory anyone can write, unless
    // that directory has the sticky bit (01777).
    QTest::newRow("group may write the program") << 0775 << 0755 << true;
    QTest::newRow("anyone may write its directory") << 0755 << 0777 << true;
    QTest::newRow("a sticky directory is safe") << 0755 << 01777 << false;
}

void TestFormatDriver::untrustedFormatter()
{
#ifdef Q_OS_WIN
    QSKIP("owners and modes are POSIX ones");
#else
    // The check applies only when running as root (effective uid 0).
    if (::geteuid() != 0)
        QSKIP("the check applies to root only");
    QFETCH(int, fileMode);
    QFETCH(int, dirMode);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString sub = dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(sub));
    const QString program = sub + QStringLiteral("/oblivo-format");
    QVERIFY(QFile::copy(QStringLiteral(SCRIPTED_CONSOLE_EXE), program));
    QCOMPARE(::chmod(QFile::encodeName(program).constData(), mode_t(fileMode)), 0);
    QCOMPARE(::chmod(QFile::encodeName(sub).constData(), mode_t(dirMode)), 0);
    const QString log = writeScript(QStringLiteral("x 3\n"));
    // The log is removed first, so that afterwards its existence shows whether the formatter ran.
    QFile::remove(log);

    RecordingDisplay display;
    FormatDriver driver(display);
    driver.formatterPath = program;
    driver.runFormat(QLatin1Char('E'));
    QString text;
    for (const auto &line : display.lines)
        text += line.text + QLatin1Char('\n');
    QCOMPARE(text.contains(QLatin1String("not safe to start")), refused);
    QVERIFY(text.contains(QLatin1String("Can not format.")));
    // A refused formatter never ran.
    QCOMPARE(QFile::exists(log), !refused);
    if (refused)
        QVERIFY2(text.contains(fileMode & 020 ? program : sub), qPrintable(text));
#endif
}

void TestFormatDriver::chosenVolumeChecked_data()
{
    QTest::addColumn<bool>("stillChosen");
    QTest::newRow("the letter still names the chosen volume") << true;
    QTest::newRow("the letter names another volume now") << false;
}

void TestFormatDriver::chosenVolumeChecked()
{
    // The check right before the start reads the live drive table.
    QFETCH(bool, stillChosen);
    // The first lettered volume on the machine is used. The formatter is the scripted console, so
    // that volume is never formatted.
    const VolumeTable table = VolumeTable::live();
    if (table.volumes().isEmpty())
        QSKIP("no lettered volume on this machine");
    const Volume volume = table.volumes().first();
    const QString log = writeScript(QStringLiteral("p Format complete.\\n\nx 0\n"));
    QFile::remove(log);
    RecordingDisplay display;
    FormatDriver driver(display);
    driver.formatterPath = QStringLiteral(SCRIPTED_CONSOLE_EXE);
    driver.labelOf = [](QChar) { return QString(); };
    driver.newLabel = QStringLiteral("BLANK");
    // The "-another" suffix gives a device path that matches no volume, so the check right before
    // the start must fail.
    driver.expectedDevice = stillChosen ? volume.device : volume.device + QStringLiteral("-another");
    int wipers = 0;
    driver.startWiper = [&] { ++wipers; };
    driver.runFormat(volume.letter);
    QVERIFY(driver.formatEnded);
    // The log exists only if the scripted console was started.
    QCOMPARE(QFileInfo::exists(log), stillChosen); // the formatter ran, or never started
    QCOMPARE(wipers, stillChosen ? 1 : 0);
    if (!stillChosen) {
        QVERIFY(display.texts().join(QLatin1Char('\n')).contains(QStringLiteral("no longer the volume")));
        QCOMPARE(display.status, QStringLiteral("  Can not format."));
    }
}

void TestFormatDriver::writeLineLimit()
{
    writeScript(QStringLiteral("s 3000\nx 0\n"));
    ConsoleProcess p;
    p.setProgram(QStringLiteral(SCRIPTED_CONSOLE_EXE), {});
    QVERIFY(p.run());
    QCOMPARE(p.state(), ConsoleProcess::State::Running);
    // 1023 bytes plus CR LF make 1025 pending bytes, one over the 1024 limit, so the write is
    // rejected. 1022 plus CR LF fit exactly.
    QVERIFY(!p.writeLine(QByteArray(1023, 'a'))); // with CR LF beyond 1024 pending bytes
    QVERIFY(p.writeLine(QByteArray(1022, 'a')));
    // The 1024 bytes are still pending because the program reads nothing, so even one more byte is
    // rejected.
    QVERIFY(!p.writeLine("b")); // still pending: the program reads nothing
    QSignalSpy ended(&p, &ConsoleProcess::terminated);
    p.terminate();
    QVERIFY(ended.wait(5000));
    // The terminated signal reports 0 in its first argument, and the process returns to Ready.
    QCOMPARE(ended.first().first().toInt(), 0);
    QCOMPARE(p.state(), ConsoleProcess::State::Ready);
}

void TestFormatDriver::successWithoutFormatIsNoFormat()
{
    // A formatter that ends with 0 but leaves the old file system in place: the job
    // probes the volume, says it cannot format, and fills nothing.
#ifdef Q_OS_WIN
    QSKIP("a loop volume of its own: the Windows runs on drive E: are a script's");
#else
    ScratchOptions o;
    o.fs = ScratchFs::Ext4;
    // 16 << 20 = 16 MiB.
    o.size = 16 << 20;
    o.label = QStringLiteral("STAYS");
    OBLIVO_REQUIRE_SCRATCH(o);
    ScratchVolume v(o);
    QVERIFY2(v.ok(), qPrintable(v.error()));
    const VolumeTable table = VolumeTable::live();
    const Volume *volume = table.byDevice(v.device());
    QVERIFY(volume);
    writeScript(QStringLiteral("p Format complete.\\n\nx 0\n"));
    RecordingDisplay display;
    WipeJob job(display);
    // The scripted console replaces the formatter. It prints "Format complete." and exits 0
    // without touching the volume.
    job.driver().formatterPath = QStringLiteral(SCRIPTED_CONSOLE_EXE);
    WipeRequest request;
    request.volume = PinnedVolume::of(*volume);
    request.fileSystem = QStringLiteral("NTFS");
    job.run(request);
    QCOMPARE(job.outcome(), WipeJob::Outcome::FormatFailed);
    // The fill worker was never created.
    QVERIFY(!job.worker());
    const QString log = display.texts().join(QLatin1Char('\n'));
    QVERIFY2(log.contains(QLatin1String("The drive does not carry a new NTFS file system.")), qPrintable(log));
    QCOMPARE(display.texts().last(), QStringLiteral("Can not format."));
    QVERIFY(!QDir(v.mountPoint() + QStringLiteral("/$oblivo")).exists());
    // The old ext4 file system is still on the device.
    QCOMPARE(QString::fromStdString(linux_platform::probeBlockDevice(v.device().toStdString()).type), QStringLiteral("ext4"));
#endif
}

QTEST_GUILESS_MAIN(TestFormatDriver)
#include "test_format_driver.moc"
