// One handler run per resume from sleep. Windows announces every resume with
// "resume automatic" and, when the user is back, "resume suspend" after it.
#pragma once

namespace platform {

enum class PowerEvent { kSuspend, kResumeAutomatic, kResumeSuspend, kOther };

class ResumeFilter {
 public:
  // True when this event starts a resume the handler has not seen.
  bool resumes(PowerEvent event) {
    switch (event) {
      case PowerEvent::kSuspend: handled_ = false; return false;
      case PowerEvent::kResumeAutomatic:
        if (handled_) return false;
        handled_ = true;
        return true;
      case PowerEvent::kResumeSuspend:
        // After "automatic" it is the same resume; alone it is one.
        if (handled_) {
          handled_ = false;
          return false;
        }
        return true;
      case PowerEvent::kOther: return false;
    }
    return false;
  }

 private:
  bool handled_ = false;  // this resume's handler ran
};

}  // namespace platform
