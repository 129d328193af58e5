// The questionnaire of one kind of application, from the frame to the saved file.
#pragma once

#include "applications/kinds.h"

namespace appgen {

// Shows the kind's form, reads its eleven answers into the shared record,
// saves the file and waits for a key.
void runApplicationForm(ApplicationKind kind);

}  // namespace appgen
