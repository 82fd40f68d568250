/*
 * Holds the process's one observer pointer, null until set and never deleted here.
 */
#include "devices/timing_observer.h"

namespace platform {
namespace {

TimingObserver* installed = nullptr;

}  // namespace

TimingObserver* timing_observer() { return installed; }
void set_timing_observer(TimingObserver* observer) { installed = observer; }

}  // namespace platform
