// A value behind a mutex that becomes poisoned when a holder leaves by an
// exception: the value may be half-changed, so every later holder is told
// and answers its own busy error instead of using it.
#ifndef VELTO_CORE_GUARDED_H_
#define VELTO_CORE_GUARDED_H_

#include <exception>
#include <mutex>
#include <utility>

namespace velto {

template <typename T>
class Guarded {
 public:
  class Access {
   public:
    explicit Access(Guarded& owner)
        : owner_(owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    ~Access() {
      if (std::uncaught_exceptions() > exceptions_) owner_.poisoned_ = true;
    }
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

    bool poisoned() const { return owner_.poisoned_; }
    T& operator*() { return owner_.value_; }
    T* operator->() { return &owner_.value_; }

   private:
    Guarded& owner_;
    std::lock_guard<std::mutex> lock_;
    int exceptions_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Check poisoned() before touching the value.
  Access lock() { return Access(*this); }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // only read or written with mutex_ held
  T value_{};
};

}  // namespace velto

#endif  // VELTO_CORE_GUARDED_H_
