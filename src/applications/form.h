// The questionnaire of one kind of application, from the frame to the saved file.
#pragma once

#include "applications/kinds.h"

namespace appgen {

// The kind's empty form: the frame, its title, the section titles and the
// eleven labels, in black on cyan.
void drawForm(ApplicationKind kind);

// The row of question 1-11; its label starts in column 3, its answer after.
int questionRow(int question);
inline constexpr int kFormLabelColumn = 3;

// Shows the kind's form, reads its eleven answers into the shared record,
// saves the file and waits for a key.
void runApplicationForm(ApplicationKind kind);

}  // namespace appgen
