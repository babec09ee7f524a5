/*
 * Layers two owned stores behind one interface, with the chosen one taking precedence, and orders
 * its steps so that a failed write costs no stored value.
 */
#include "platform/store/FallbackSecretStore.h"

#include <utility>

#include "platform/foundation/FailureLog.h"

namespace platform {

FallbackSecretStore::FallbackSecretStore(std::unique_ptr<SecretStore> chosen,
                                         std::string chosenName, std::unique_ptr<SecretStore> other,
                                         std::string otherName)
    : chosen_(std::move(chosen)),
      chosenName_(std::move(chosenName)),
      other_(std::move(other)),
      otherName_(std::move(otherName)) {}

std::optional<ByteData> FallbackSecretStore::readItem(const std::string& key) {
  if (auto value = chosen_->getData(key)) {
    return value;
  }
  return other_->getData(key);
}

bool FallbackSecretStore::writeItem(const std::string& key, const ByteData& value) {
  // On failure the other store is left untouched, so an item held only there can still be read.
  if (!chosen_->setData(key, value)) {
    return false;
  }
  // A leftover copy does not fail the write, since reads find the chosen store's value first.
  if (!other_->remove(key)) {
    logFailure("secret store item \"" + key + "\" saved in " + chosenName_ +
               ", but an older copy may stay in " + otherName_ + ", which could not remove it");
  }
  return true;
}

bool FallbackSecretStore::removeItem(const std::string& key) {
  const bool fromChosen = chosen_->remove(key);
  // Called before the results are combined, so a failure in the chosen store does not skip this
  // removal.
  const bool fromOther = other_->remove(key);
  return fromChosen && fromOther;
}

}  // namespace platform
