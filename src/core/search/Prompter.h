#pragma once

#include <QString>

// The modal message boxes, behind one small interface so that tests answer them and the
// command-line companion prints them.
class Prompter
{
public:
    enum class Icon { Information, Warning, Error, Question };

    virtual ~Prompter();
    // A box with an OK button.
    virtual void message(Icon icon, const QString &text) = 0;
    // A box with OK and Cancel; true only when OK was pressed (closing the box counts as Cancel).
    virtual bool confirm(Icon icon, const QString &text) = 0;
    // A question with Yes and No; true only for Yes. Without a box of its own it is a
    // confirmation.
    virtual bool question(const QString &text);
};
