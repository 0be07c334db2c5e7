// MVEmoji: one key of the emoji keyboard: its escaped ASCII form and the
// emoji itself.
#pragma once

#include <memory>
#include <string>

#include "os/base/Value.h"

class MVEmoji : public os::Object {
 public:
  MVEmoji() = default;
  MVEmoji(std::string text, std::string image) : text_(std::move(text)), image_(std::move(image)) {}

  // The escaped form ("\uD83D\uDE20").
  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  // The emoji as a string (what the keys show and the bar inserts).
  const std::string& image() const { return image_; }
  void setImage(std::string image) { image_ = std::move(image); }

  std::string className() const override { return "MVEmoji"; }

 private:
  std::string text_;
  std::string image_;
};

using MVEmojiPtr = std::shared_ptr<MVEmoji>;
