#include "text_mirror/transcript.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "machine/printable_text.h"
#include "machine/program_identity.h"
#include "recording/record_file.h"
#include "text_mirror/text_mirror.h"

namespace platform {
namespace {

constexpr char transcript_variable[] = "KLOPF_TRANSCRIPT";
// "2026-12-31 21:15:03.120 ": the local time of the change, to the millisecond.
void append_local_time(std::string& out) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[40];
  const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  out.append(stamp, length);
  std::snprintf(stamp, sizeof stamp, ".%03d ", static_cast<int>(ms));
  out += stamp;
}

class Transcript final : public TextMirrorListener {
 public:
  bool open(const char* file, std::string* why_not) {
    if (!file_.create_in_place(file)) {
      *why_not = file_.reason();
      return false;
    }
    text_mirror().listen(this);
    return true;
  }

  void text_changed(MirrorChange change, const MirrorText& text) override {
    if (file_.failed()) return;
    line_.clear();
    append_local_time(line_);
    append_change(line_, change, text);
    line_ += '\n';
    if (!file_.write(line_) || !file_.flush()) report_lost();
  }

  // False when a line was lost.
  bool finish() {
    if (!file_.is_open()) return !reported_;
    text_mirror().stop_listening(this);
    const bool already_reported = file_.failed();
    if (!file_.close() && !already_reported) report_lost();
    return !reported_;
  }

 private:
  void report_lost() {
    if (reported_) return;
    reported_ = true;
    std::fprintf(stderr, "transcript: cannot write %s\n", printable_text(file_.failure()).c_str());
  }

  RecordFile file_;
  std::string line_;
  bool reported_ = false;
};

Transcript transcript;

}  // namespace

void start_transcript() {
  const char* file = std::getenv(transcript_variable);
  if (!file || !*file) return;
  std::string why;
  if (!transcript.open(file, &why)) {
    refuse_setting(std::string(transcript_variable) + "=" + printable_text(file) + ": cannot write there: " + why);
  }
}

bool finish_transcript() { return transcript.finish(); }

}  // namespace platform
