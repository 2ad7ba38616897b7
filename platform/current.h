// The one object of a kind (the run time, DOS, the PC) that code running on the calling thread
// reaches: a program or a test installs it for a scope, and the previous one comes back when
// the scope ends. Nothing else of the platform is global.
#pragma once

#include <stdexcept>

namespace platform {

template <class T>
class Installed {
  public:
    // The installed object; throws std::logic_error with the message when there is none.
    [[nodiscard]] static T& require(const char* none_message) {
        if (current_ == nullptr) throw std::logic_error(none_message);
        return *current_;
    }

    class Scope {
      public:
        explicit Scope(T& object) : previous_(current_) { current_ = &object; }
        ~Scope() { current_ = previous_; }
        Scope(const Scope&)            = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        T* previous_;
    };

  private:
    static inline thread_local T* current_ = nullptr;
};

}  // namespace platform
