// A character source for the readers: while a StringInput lives, gtch and
// ungtch read its text; the source installed before comes back when it dies.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include "core/core.h"

class StringInput {
 public:
  explicit StringInput(std::string text = "") : saved_gtch_(gtch), saved_ungtch_(ungtch), outer_(current_) {
    feed(std::move(text));
    current_ = this;
    gtch = get;
    ungtch = unget;
  }
  ~StringInput() {
    gtch = saved_gtch_;
    ungtch = saved_ungtch_;
    current_ = outer_;
  }
  StringInput(const StringInput&) = delete;
  StringInput& operator=(const StringInput&) = delete;

  // Starts over with new text.
  void feed(std::string text) {
    text_ = std::move(text);
    pos_ = 0;
  }
  // What the readers have not taken yet (characters put back count as unread).
  std::string unread() const { return text_.substr(pos_); }

 private:
  static int get() {
    StringInput& in = *current_;
    return in.pos_ < in.text_.size() ? static_cast<unsigned char>(in.text_[in.pos_++]) : EOF;
  }
  static void unget() {
    if (current_->pos_ > 0) --current_->pos_;
  }

  static inline StringInput* current_ = nullptr;
  std::string text_;
  size_t pos_ = 0;
  int (*saved_gtch_)();
  void (*saved_ungtch_)();
  StringInput* outer_;
};
