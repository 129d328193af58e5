General Information

Handle                  : Nightowl
Full Real Name          : Ann Example
Birthdate (xx/xx/xx)    : 01/02/75
Sex (M/F)               : F
Voice Phone Number      : 555-0100
City, State             : Duluth MN
Processor Type / Speed  : 486DX2/66
Modem Type / Speed      : USR 14.4

Writer Information

Months Writing Anarchy  : 24
Experience in Anarchy   : Block ANSI
Other Affiliations      : none
