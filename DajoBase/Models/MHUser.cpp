#include "DajoBase/Models/MHUser.h"

#include "DajoBase/internal/JsonText.h"

namespace dajo {

MHUser::MHUser(const KeyedDecodingContainer& container)
    : userId_(container.decode<std::int64_t>("user_id")),
      userName_(container.decodeIfPresent<std::string>("name")),
      nickName_(container.decodeIfPresent<std::string>("nick_name")),
      avatarUrl_(container.decodeIfPresent<std::string>("avatar")) {
  if (const auto nested = container.nestedContainerIfPresent("follow")) {
    follow_ = std::make_shared<MHUserFollow>(*nested);
  }
  // Members initialise in declaration order, where userPhone_ comes second, so reading it in the
  // body keeps "phone" the last key read, as it is the last written.
  userPhone_ = container.decodeIfPresent<std::string>("phone");
}

void MHUser::encode(KeyedEncodingContainer& container) const {
  container.encode("user_id", userId_);
  container.encodeIfPresent("name", userName_);
  container.encodeIfPresent("nick_name", nickName_);
  container.encodeIfPresent("avatar", avatarUrl_);
  if (follow_) {
    container.encodeNested("follow",
                           [this](KeyedEncodingContainer& nested) { follow_->encode(nested); });
  }
  container.encodeIfPresent("phone", userPhone_);
}

nlohmann::ordered_json MHUser::toJson() const {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  KeyedEncodingContainer container(object);
  // A virtual call, so a derived record's keys are included.
  encode(container);
  return object;
}

std::string MHUser::toJsonText() const {
  return jsonText(toJson());
}

std::shared_ptr<MHUser> MHUser::fromJson(const nlohmann::json& document) {
  return std::make_shared<MHUser>(KeyedDecodingContainer(document));
}

}  // namespace dajo
