// An object in memory shared with the process's forked children, for test
// hooks that must see (and steer) what a child forked by the save does.
#pragma once

#include <sys/mman.h>

#include <cstdlib>
#include <new>

template <class T>
class SharedPage {
 public:
  SharedPage() {
    void* page = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) std::abort();
    object_ = new (page) T;
  }
  ~SharedPage() {
    object_->~T();
    munmap(object_, sizeof(T));
  }
  SharedPage(const SharedPage&) = delete;
  SharedPage& operator=(const SharedPage&) = delete;

  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }

 private:
  T* object_;
};
