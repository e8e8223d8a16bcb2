// ENGINE_T(loc, "commented")
auto s = ENGINE_T(loc, "kalmor3d.hud.credits", .tags = {"hud"}, .context = R"(The "money")",
                  .en = "Credits: {credits}",
                  .de =
                      "Credits: "
                      "{credits}\u00e4",
                  .args = {{"credits", n}});
// This parenthesis sits in a character literal and has no partner, so plain bracket counting would
// miscount.
char c = '(';
