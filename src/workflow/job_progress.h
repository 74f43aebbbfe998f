#pragma once
// The figures of one whole wipe for the bar and the status line: the share of the job
// done (format, every pass, read-back), the pass being written, the bytes written per
// second and, once the speed has settled, the time left. Pure: the clock is handed in.
#include <QString>
#include <cstdint>
#include <functional>

namespace oblivo {

class JobProgress {
public:
    enum class Phase { Idle, Format, Fill, Verify, Done };
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<int64_t()>;

    // The bar's range: tenths of a percent, so a long job moves visibly.
    static constexpr int kScale = 1000;
    // The time left is shown only once the current phase has run this long and has done
    // this share of the job; before that the speed says little.
    static constexpr int64_t kSettleMs = 3000;
    static constexpr double kSettleShare = 0.01;
    // A quick format writes next to nothing: it gets a share below the settle share, so
    // no estimate is made from it.
    static constexpr double kQuickFormatShare = 0.005;

    struct Plan {
        int64_t formatBytes = 0; // what the format writes; 0 for a quick format
        int64_t freeBytes = 0;   // the free space the fill will cover (an estimate until it starts)
        int passes = 1;
        bool verify = false;     // a read-back of the free space follows the last pass
        bool format = true;      // the job starts with a format
    };

    struct Figures {
        Phase phase = Phase::Idle;
        int position = 0;              // 0..kScale of the whole job, never going back
        int phasePercent = 0;          // of the current phase alone
        int pass = 0, passes = 0;      // during the fill
        int64_t bytesPerSecond = -1;   // written (fill) or read (read-back); -1 while unknown
        int64_t remainingSeconds = -1; // the whole job; -1 while the speed is not settled
        int percent() const { return position / (kScale / 100); }
    };

    explicit JobProgress(Clock clock = {});
    // The monotonic clock used when none is handed in.
    static int64_t systemClock();

    void start(const Plan &plan);
    // The formatter's own percentage.
    void formatProgress(int percent);
    // The fill: free space at its start, bytes written to the file system so far over
    // all passes, the pass being written (1-based) and the method's passes.
    void fillProgress(int64_t freeBytes, int64_t written, int pass, int passes);
    void verifyProgress(int64_t done, int64_t total);
    void finish();

    Figures figures();
    const Plan &plan() const { return m_plan; }

private:
    double formatUnits() const;
    double fillUnits() const;
    double verifyUnits() const;
    double totalUnits() const { return formatUnits() + fillUnits() + verifyUnits(); }
    void enter(Phase phase);

    Clock m_clock;
    Plan m_plan;
    Phase m_phase = Phase::Idle;
    int64_t m_phaseStartMs = 0;
    double m_phaseDone = 0;   // units of the current phase done
    double m_phaseUnits = 0;  // units of the current phase in all
    int m_phasePercent = 0;
    int m_pass = 0;
    int64_t m_rateBytes = 0;  // bytes behind the speed figure
    int m_lastPosition = 0;
};

// "  Completed:  X of Y      " "  Elapsed Time: hh:mm:ss" then, as far as known, the write
// speed, the pass and the time left.
QString fillStatusText(int64_t completed, int64_t totalSize, const QString &elapsedText,
                       const JobProgress::Figures &figures);
// "  Verifying...NN%" and the time left when known.
QString verifyStatusText(const JobProgress::Figures &figures);

} // namespace oblivo
