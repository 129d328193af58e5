#include "applications/kinds.h"

namespace appgen {

namespace {

constexpr std::array<FormDescriptor, kApplicationKindCount> kFormDescriptors = {{
    {"KVR Artist Application", "Artist Information",
     "Months Drawing ANSI     : ", "Your Specialty          : ", "artist.app"},
    {"KVR Writer Application", "Writer Information",
     "Months Writing Anarchy  : ", "Experience in Anarchy   : ", "writer.app"},
    {"KVR Dist. Application", "BBS Information",
     "Months BBS Active       : ", "BBS Software            : ", "dist.app"},
    {"KVR Coder Application", "Coder Information",
     "Months Coding           : ", "Languages Used          : ", "coder.app"},
    {"KVR Courier Application", "Courier Information",
     "Do You Phreak           : ", "Time / day calling out  : ", "courier.app"},
}};

ApplicationRecord gRecord;

}  // namespace

const std::array<std::string_view, kGeneralFieldCount> kGeneralFieldLabels = {
    "Handle                  : ", "Full Real Name          : ", "Birthdate (xx/xx/xx)    : ",
    "Sex (M/F)               : ", "Voice Phone Number      : ", "City, State             : ",
    "Processor Type / Speed  : ", "Modem Type / Speed      : ",
};

const FormDescriptor& formDescriptor(ApplicationKind kind) {
  return kFormDescriptors[static_cast<std::size_t>(kind) - 1];
}

ApplicationRecord& applicationRecord() {
  return gRecord;
}

std::string_view questionLabel(ApplicationKind kind, int question) {
  if (question <= kGeneralFieldCount)
    return kGeneralFieldLabels[static_cast<std::size_t>(question - 1)];
  const FormDescriptor& form = formDescriptor(kind);
  if (question == 9) return form.specificLabel1;
  if (question == 10) return form.specificLabel2;
  return kOtherAffiliationsLabel;
}

}  // namespace appgen
