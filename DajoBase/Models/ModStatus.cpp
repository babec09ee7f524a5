#include "DajoBase/Models/ModStatus.h"

namespace dajo {

template <>
std::optional<ModStatus> fromRawValue<ModStatus>(std::int64_t code) {
  const auto value = static_cast<ModStatus>(code);
  // Every case is listed, so a case added without a label here is a compile error.
  switch (value) {
    case ModStatus::STATUS_NORMAL:
    case ModStatus::STATUS_DELETED:
    case ModStatus::STATUS_FORBIDDEN:
    case ModStatus::STATUS_REVIEW:
    case ModStatus::STATUS_REJECTED:
      return value;
  }
  return std::nullopt;
}

}  // namespace dajo
