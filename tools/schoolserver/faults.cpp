/*
 * Turns a fault spec into a list of faults and hands them out one request at a time. ParseFaults
 * splits the spec on ";", reads each item as kind@request[:argument] and throws
 * std::invalid_argument naming the whole item for anything it cannot read. TFaultPlan keeps the
 * parsed list under one mutex together with a request counter that Set resets to zero. Next raises
 * that counter and returns the faults for it, while Delay and Stop share the mutex and a condition
 * variable so that a pending delay ends once Stop runs.
 */
#include "tools/schoolserver/faults.h"

#include <chrono>
#include <stdexcept>

#include "base/numconv.h"
#include "base/textutil.h"

namespace notilo::schoolserver {

namespace {

// Refuses text that is not a number, and negative numbers; zero passes here, so a caller that
// needs a count from 1 checks for it itself.
int ReadNumber(const std::string& text, const std::string& item) {
  int value = 0;
  if (!TryStrToInt(text, value) || value < 0) throw std::invalid_argument("Bad fault: " + item);
  return value;
}

}  // namespace

std::vector<TFault> ParseFaults(const std::string& spec) {
  std::vector<TFault> faults;
  for (const std::string& raw : SplitString(spec, ';')) {
    const std::string item = Trim(raw);
    if (item.empty()) continue;
    const size_t at = item.find('@');
    if (at == std::string::npos) throw std::invalid_argument("Bad fault: " + item);
    const std::string kind = item.substr(0, at);
    std::string rest = item.substr(at + 1);
    std::string arg;
    bool hasArg = false;
    // Only the first colon splits the request from the argument: "status@3:404:Gone" gives rest
    // "3" and arg "404:Gone", which the status branch splits again.
    if (const size_t colon = rest.find(':'); colon != std::string::npos) {
      arg = rest.substr(colon + 1);
      rest.resize(colon);
      hasArg = true;
    }
    TFault fault;
    fault.Request = rest == "*" ? 0 : ReadNumber(rest, item);
    // An explicit "0" would mean every request in TFault, so it is refused; only "*" stands for
    // every request.
    if (rest != "*" && fault.Request == 0) throw std::invalid_argument("Bad fault: " + item);
    // "500" and "drop" accept an argument and ignore it, while the two applied kinds refuse one.
    if (kind == "500") {
      fault.Kind = TFaultKind::Status;
    } else if (kind == "status" && hasArg) {
      fault.Kind = TFaultKind::Status;
      // Without a second colon, find gives npos and substr(0, npos) reads the whole argument as
      // the code, leaving the default body in place.
      const size_t colon = arg.find(':');
      fault.Status = ReadNumber(arg.substr(0, colon), item);
      if (colon != std::string::npos) {
        fault.HasBody = true;
        fault.Body = arg.substr(colon + 1);
      }
    } else if (kind == "delay" && hasArg) {
      fault.Kind = TFaultKind::Delay;
      fault.DelayMs = ReadNumber(arg, item);
    } else if (kind == "drop") {
      fault.Kind = TFaultKind::Drop;
    } else if (kind == "applied-drop" && !hasArg) {
      fault.Kind = TFaultKind::AppliedDrop;
    } else if (kind == "applied-500" && !hasArg) {
      fault.Kind = TFaultKind::AppliedStatus;
    } else if (kind == "body" && hasArg) {
      fault.Kind = TFaultKind::Body;
      fault.Status = 200;
      fault.HasBody = true;
      fault.Body = arg;
    } else {
      throw std::invalid_argument("Bad fault: " + item);
    }
    faults.push_back(fault);
  }
  return faults;
}

void TFaultPlan::Set(std::vector<TFault> faults) {
  std::lock_guard lock(mutex_);
  faults_ = std::move(faults);
  counter_ = 0;
}

std::vector<TFault> TFaultPlan::Next() {
  std::lock_guard lock(mutex_);
  // The counter rises before matching, so the first call after Set counts request 1.
  ++counter_;
  std::vector<TFault> hits;
  for (const TFault& fault : faults_)
    if (fault.Request == 0 || fault.Request == counter_) hits.push_back(fault);
  return hits;
}

void TFaultPlan::Delay(int milliseconds) {
  std::unique_lock lock(mutex_);
  // The predicate returns at once when Stop has already run and keeps spurious wake-ups from
  // ending the delay early; stopping_ is never cleared, so after Stop every Delay returns at once.
  stopped_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_; });
}

void TFaultPlan::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a waiter cannot miss it between checking the predicate and
    // starting to wait.
    stopping_ = true;
  }
  stopped_.notify_all();
}

}  // namespace notilo::schoolserver
