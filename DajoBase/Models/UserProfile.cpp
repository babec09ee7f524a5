#include "DajoBase/Models/UserProfile.h"

namespace dajo {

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

UserProfile UserProfile::decode(const KeyedDecodingContainer& container) {
  // Braced initialisation reads the keys in field order, so the first bad key is the one reported.
  return UserProfile{
      .gender = container.decodeIfPresent<std::int64_t>("gender"),
      .birthday = container.decodeIfPresent<double>("birthday"),
      .height = container.decodeIfPresent<std::int64_t>("height"),
      .weight = container.decodeIfPresent<float>("weight"),
      .bio = container.decode<std::string>("bio"),
      .location = container.decode<std::string>("location"),
      .lat = container.decodeIfPresent<double>("lat"),
      .lon = container.decodeIfPresent<double>("lon"),
      .tags = container.decode<std::string>("tags"),
      .firstName = container.decode<std::string>("first_name"),
      .lastName = container.decode<std::string>("last_name"),
      .phone = container.decode<std::string>("phone1"),
      .lastCheckinTime = container.decode<std::int64_t>("last_checkin_time"),
      .contDays = container.decode<std::int64_t>("cont_days"),
      .rank = container.decode<std::int64_t>("rank"),
      .point = container.decode<std::int64_t>("point"),
      .charm = container.decode<std::int64_t>("charm"),
      .fansNum = container.decode<std::int64_t>("fans_num"),
      .focusNum = container.decode<std::int64_t>("focus_num"),
      .invitedNum = container.decode<std::int64_t>("invited_num"),
  };
}

nlohmann::ordered_json UserProfile::toJson() const {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  KeyedEncodingContainer container(object);
  encode(container);
  return object;
}

UserProfile UserProfile::fromJson(const nlohmann::json& document) {
  return decode(KeyedDecodingContainer(document));
}

}  // namespace dajo
