/*
 * Creates errors that carry a description and turns errors into text. The texts come from user
 * info looked up by key, with a fallback when the entry is missing or not a string. Printing is
 * recursive: description() hands ordinary entries to describe() and calls itself for nested
 * errors.
 */
#include "os/base/Error.h"

#include "os/base/Describe.h"

namespace os {

std::shared_ptr<const Error> Error::withDescription(std::string domain, std::int64_t code,
                                                    std::string description) {
  return make(std::move(domain), code,
              Value::dict({{kLocalizedDescriptionKey, Value(std::move(description))}}));
}

std::string Error::localizedDescription() const {
  Value d = userInfo_[kLocalizedDescriptionKey];
  if (d.isString()) return d.str();
  return "The operation couldn\u2019t be completed. (" + domain_ + " error " +
         std::to_string(code_) + ".)";
}

std::string Error::localizedFailureReason() const {
  Value r = userInfo_[kLocalizedFailureReasonErrorKey];
  return r.isString() ? r.str() : std::string();
}

std::shared_ptr<const Error> Error::underlyingError() const {
  return userInfo_[kUnderlyingErrorKey].error();
}

std::string Error::description() const {
  std::string out = "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"";
  // A missing description prints as "(null)" here, not as the sentence that localizedDescription()
  // falls back to.
  Value d = userInfo_[kLocalizedDescriptionKey];
  out += d.isString() ? d.str() : std::string("(null)");
  out += "\"";
  if (userInfo_.isDict() && userInfo_.count() > 0) {
    out += " UserInfo={";
    bool first = true;
    userInfo_.forEach([&](const std::string& k, const Value& v) {
      if (!first) out += ", ";
      first = false;
      out += k;
      out += '=';
      // The braces keep a nested error's own commas and UserInfo apart from the outer list.
      if (v.isError()) {
        out += '{';
        out += v.error()->description();
        out += '}';
      } else {
        out += describe(v);
      }
      // Returning true makes forEach go on to the next entry.
      return true;
    });
    out += "}";
  }
  return out;
}

}  // namespace os
