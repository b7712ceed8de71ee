#include "batch_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>

#include "batch_progress.h"
#include "batch_wire.h"
#include "commands.h"
#include "line_reader.h"
#include "standard_output.h"

namespace corvane::cli {

namespace {

// Output is written out in pieces of about this size, and whenever the command is about to wait.
constexpr std::size_t kOutputPiece = 32 * 1024;
// In input order, lines that asked nothing wait behind the names asked before them; past this
// many the input is not read on until they have gone out.
constexpr std::size_t kMostWaiting = 4096;
constexpr int kLongestPumpMs = 50;
// While the input has nothing new but queries are in flight, both are looked at this often.
constexpr int kInputPollMs = 10;

// The input: standard input, or a file opened here and closed with the object.
class Input {
 public:
  explicit Input(const std::string& path) {
    if (path == "-") {
      descriptor_ = STDIN_FILENO;
    } else {
      descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (descriptor_ < 0) throw UsageError(path + ": " + std::strerror(errno));
      owned_ = true;
    }
    struct stat st {};
    if (::fstat(descriptor_, &st) != 0) throw UsageError(path + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw UsageError(path + ": is a directory");
    if (S_ISREG(st.st_mode)) total_ = CountLines();
  }
  ~Input() {
    if (owned_) ::close(descriptor_);
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  int descriptor() const noexcept { return descriptor_; }
  // The lines of a regular file, counted before it is read; none for a stream.
  std::optional<std::size_t> total() const noexcept { return total_; }

 private:
  // One pass over the file through a small buffer, from where it stands back to there.
  std::optional<std::size_t> CountLines() const {
    const off_t start = ::lseek(descriptor_, 0, SEEK_CUR);
    if (start < 0) return std::nullopt;
    char buffer[64 * 1024];
    std::size_t lines = 0;
    char last = '\n';
    for (off_t at = start;;) {
      const ssize_t n = ::pread(descriptor_, buffer, sizeof buffer, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::nullopt;
      if (n == 0) break;
      for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
      last = buffer[n - 1];
      at += n;
    }
    return lines + (last != '\n');
  }

  int descriptor_ = -1;
  bool owned_ = false;
  std::optional<std::size_t> total_;
};

class Batch {
 public:
  Batch(const BatchRequest& request, Input& input)
      : request_(request),
        reader_(input.descriptor()),
        bulk_(request.bulk),
        progress_(::isatty(STDERR_FILENO) == 1, input.total()) {}

  int Run() {
    for (;;) {
      const bool input_waits = ReadWhileRoom();
      while (std::optional<resolver::BulkResult> result = bulk_.Take()) Finished(*result);
      if (stopped_) return status_;
      if (input_done_ && bulk_.Idle() && problems_.empty()) break;
      if (!input_done_ && !input_waits && bulk_.HasRoom() && problems_.size() < kMostWaiting) {
        continue;  // more to read now
      }
      if (!Flush()) return status_;
      progress_.Show();
      bulk_.Pump(input_waits ? kInputPollMs : kLongestPumpMs);
    }
    if (!Flush()) return status_;
    progress_.Finish();
    if (no_reply_) return kExitNoReply;
    return problem_ ? kExitFailure : kExitOk;
  }

 private:
  // A line that asked nothing, held in input order until the names asked before it have gone
  // out: the bulk resolver hands their results out in that order, so it is due once `after` of
  // them have been taken.
  struct Held {
    std::size_t after;
    BatchOutcome outcome;
  };

  // Reads and submits lines while the window has room. True when the input had nothing more
  // for now (a pipe whose writer is slow) while queries are in flight.
  bool ReadWhileRoom() {
    while (!input_done_ && bulk_.HasRoom() && problems_.size() < kMostWaiting) {
      // Blocking for input is fine only when nothing else waits for this thread.
      const bool may_wait = bulk_.Idle();
      if (may_wait && !Flush()) return false;
      const LineReader::Status status = reader_.Next(may_wait);
      if (status == LineReader::Status::kNotYet) return true;
      if (status == LineReader::Status::kEnd) {
        input_done_ = true;
        break;
      }
      ++line_number_;
      if (status == LineReader::Status::kTooLong) {
        Problem(LineTooLong());
        continue;
      }
      std::optional<BatchLine> line = ReadBatchLine(reader_.Line(), request_.defaults);
      if (!line) {
        progress_.Done(false);
        continue;
      }
      if (!line->question) {
        Problem(std::move(*line));
        continue;
      }
      Ask(std::move(*line));
    }
    return false;
  }

  // The question carries its shown name, which comes back with its result.
  void Ask(BatchLine line) {
    const std::size_t pending = bulk_.Pending();
    try {
      bulk_.Submit(std::move(*line.question));
    } catch (const Error& e) {
      // Taken in before it failed, it has a result to come, which keeps its place.
      if (bulk_.Pending() > pending) {
        ++submitted_;
        return;
      }
      line.problem = e.description() + " (error " + std::to_string(e.number()) + ")";
      Problem(std::move(line));
      return;
    }
    ++submitted_;
  }

  void Problem(BatchLine line) {
    progress_.Clear();
    Note("line " + std::to_string(line_number_), line.name + ": " + line.problem);
    BatchOutcome outcome = ProblemOutcome(request_.format, line.name, line.problem);
    if (request_.bulk.ordered && taken_ < submitted_) {
      problems_.push_back({submitted_, std::move(outcome)});
    } else {
      Emit(outcome);
    }
  }

  void Finished(const resolver::BulkResult& result) {
    ++taken_;
    const std::string& name = result.question.name;
    if (!request_.object_mode && AppendPlainAnswerLine(output_, request_.format, name, result)) {
      progress_.Done(false);
      if (output_.size() >= kOutputPiece) Flush();
    } else {
      const BatchOutcome outcome =
          ResultOutcome(request_.format, request_.object_mode, name, result);
      if (outcome.kind == BatchOutcome::Kind::kError) {
        progress_.Clear();
        Note(name, outcome.problem);
      }
      Emit(outcome);
    }
    while (!problems_.empty() && problems_.front().after <= taken_) {
      Emit(problems_.front().outcome);
      problems_.pop_front();
    }
  }

  void Emit(const BatchOutcome& outcome) {
    if (outcome.kind == BatchOutcome::Kind::kNoReply) no_reply_ = true;
    if (outcome.kind == BatchOutcome::Kind::kError) problem_ = true;
    progress_.Done(outcome.kind != BatchOutcome::Kind::kReplied);
    output_ += outcome.text;
    if (output_.size() >= kOutputPiece) Flush();
  }

  // Writes out what is held; false once standard output is no more (the command then stops).
  bool Flush() {
    if (stopped_) return false;
    if (output_.empty()) return true;
    // Standard output may be the terminal the progress line is on: the results start at the
    // beginning of a line of their own, and the line is shown again after them.
    progress_.Clear();
    const Printed printed = Print(output_);
    output_.clear();
    if (printed == Printed::kOk) return true;
    stopped_ = true;
    if (printed == Printed::kReaderGone) {
      status_ = kExitOk;  // the reader took what it wanted
    } else {
      Note("standard output", "write error");
      status_ = kExitFailure;
    }
    return false;
  }

  const BatchRequest& request_;
  LineReader reader_;
  resolver::BulkResolver bulk_;
  BatchProgress progress_;
  std::deque<Held> problems_;
  // Questions submitted, and results taken: the resolver's own order, counted.
  std::size_t submitted_ = 0, taken_ = 0;
  std::string output_;
  std::size_t line_number_ = 0;
  bool input_done_ = false;
  bool no_reply_ = false;
  bool problem_ = false;
  bool stopped_ = false;
  int status_ = kExitOk;
};

}  // namespace

int RunBatch(const BatchRequest& request) {
  Input input(request.file);
  try {
    Batch batch(request, input);
    return batch.Run();
  } catch (const std::runtime_error& e) {
    // A read error of the input, after what came before it was printed.
    if (dynamic_cast<const Error*>(&e) != nullptr) throw;
    Note(request.file == "-" ? "standard input" : request.file, e.what());
    return kExitFailure;
  }
}

}  // namespace corvane::cli
