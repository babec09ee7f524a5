/*
 * Maps a profile to and from keyed JSON, with one list of keys serving two ways of decoding.
 * readKeys() walks the keys and hands each to a reader: ThrowingReader reports a bad key by
 * exception, TryingReader by returning false. A new field has to be added to both encode() and
 * readKeys(), or it is lost in one direction.
 */
#include "DajoBase/Models/UserProfile.h"

namespace dajo {

// Adds keys to the caller's container rather than making an object, so a profile can be written
// beside other keys. Required strings are written even when empty.
void UserProfile::encode(KeyedEncodingContainer& container) const {
  container.encodeIfPresent("gender", gender);
  container.encodeIfPresent("birthday", birthday);
  container.encodeIfPresent("height", height);
  container.encodeIfPresent("weight", weight);
  container.encode("bio", bio);
  container.encode("location", location);
  container.encodeIfPresent("lat", lat);
  container.encodeIfPresent("lon", lon);
  container.encode("tags", tags);
  container.encode("first_name", firstName);
  container.encode("last_name", lastName);
  container.encode("phone1", phone);
  container.encode("last_checkin_time", lastCheckinTime);
  container.encode("cont_days", contDays);
  container.encode("rank", rank);
  container.encode("point", point);
  container.encode("charm", charm);
  container.encode("fans_num", fansNum);
  container.encode("focus_num", focusNum);
  container.encode("invited_num", invitedNum);
}

namespace {

// Reads every key of `profile` in field order, so the first bad key is the one reported, and
// stops at the first that `reader` refuses.
template <class Reader>
bool readKeys(UserProfile& profile, const Reader& reader) {
  // The && chain carries the early stop: once a reader returns false, no later key is read and the
  // remaining fields keep their defaults.
  return reader.optional("gender", profile.gender) &&
         reader.optional("birthday", profile.birthday) &&
         reader.optional("height", profile.height) && reader.optional("weight", profile.weight) &&
         reader.required("bio", profile.bio) && reader.required("location", profile.location) &&
         reader.optional("lat", profile.lat) && reader.optional("lon", profile.lon) &&
         reader.required("tags", profile.tags) &&
         reader.required("first_name", profile.firstName) &&
         reader.required("last_name", profile.lastName) &&
         reader.required("phone1", profile.phone) &&
         reader.required("last_checkin_time", profile.lastCheckinTime) &&
         reader.required("cont_days", profile.contDays) && reader.required("rank", profile.rank) &&
         reader.required("point", profile.point) && reader.required("charm", profile.charm) &&
         reader.required("fans_num", profile.fansNum) &&
         reader.required("focus_num", profile.focusNum) &&
         reader.required("invited_num", profile.invitedNum);
}

// Throws at the first bad key.
struct ThrowingReader {
  // Held by reference, so the container must outlive the reader; both decoders use the reader only
  // within one call.
  const KeyedDecodingContainer& container;
  template <class T>
  bool required(std::string_view key, T& field) const {
    field = container.decode<T>(key);
    return true;
  }
  template <class T>
  bool optional(std::string_view key, std::optional<T>& field) const {
    // Assigns even when the key is missing, which clears the member's default: without "height"
    // the field becomes absent and does not stay 165.
    field = container.decodeIfPresent<T>(key);
    return true;
  }
};

// Refuses the first bad key, without building a reason.
struct TryingReader {
  const KeyedDecodingContainer& container;
  template <class T>
  bool required(std::string_view key, T& field) const {
    return container.tryDecode(key, field);
  }
  template <class T>
  bool optional(std::string_view key, std::optional<T>& field) const {
    return container.tryDecodeIfPresent(key, field);
  }
};

}  // namespace

UserProfile UserProfile::decode(const KeyedDecodingContainer& container) {
  UserProfile profile;
  // The result can be ignored because ThrowingReader returns true or throws.
  readKeys(profile, ThrowingReader{container});
  return profile;
}

std::optional<UserProfile> UserProfile::decodeIfPossible(const KeyedDecodingContainer& container) {
  UserProfile profile;
  // On failure the partly filled profile is a local that is dropped, so the caller never sees it.
  if (!readKeys(profile, TryingReader{container}))
    return std::nullopt;
  return profile;
}

nlohmann::ordered_json UserProfile::toJson() const {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  // The container writes into `object`, so the object is complete once encode() returns.
  KeyedEncodingContainer container(object);
  encode(container);
  return object;
}

UserProfile UserProfile::fromJson(const nlohmann::json& document) {
  return decode(KeyedDecodingContainer(document));
}

}  // namespace dajo
