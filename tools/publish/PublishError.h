// The errors of the publisher, each with the kind that decides the tool's exit code.
#pragma once

#include <stdexcept>
#include <string>

namespace mendwell::publish {

enum class ErrorKind {
  kBadInput,  // a missing or empty folder, a bad option value, an unreadable metainfo file
  kOutput,    // the output file cannot be written
  kNetwork,   // a port cannot be bound
  kMismatch,  // the folder does not hold the data the metainfo describes
};

class PublishError : public std::runtime_error {
 public:
  PublishError(ErrorKind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  ErrorKind Kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

}  // namespace mendwell::publish
