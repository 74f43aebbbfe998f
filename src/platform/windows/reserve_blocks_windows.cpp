// No raw overwrite of held-back blocks on Windows: the fill's files are what it gets.
#include "platform/reserve_blocks.h"

namespace oblivo {

namespace {

class NoReserveWriter final : public ReserveBlockWriter {
public:
    ReserveResult survey(const ReserveRequest &) override { return none(); }
    ReserveResult writeFree(const ReserveRequest &, const std::vector<uint64_t> &) override { return none(); }
    ReserveResult cycleJournal(const ReserveRequest &, int64_t) override { return none(); }

private:
    static ReserveResult none()
    {
        ReserveResult r;
        r.status = ReserveResult::Status::NotApplicable;
        r.message = "not available on this system";
        return r;
    }
};

} // namespace

ReserveBlockWriter &systemReserveBlockWriter()
{
    static NoReserveWriter writer;
    return writer;
}

} // namespace oblivo
