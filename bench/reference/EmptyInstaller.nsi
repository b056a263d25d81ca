; The size reference for `make bench`: an NSIS installer with the same pages as ours (licence,
; installation type, progress) and nothing to install. makensis -DOUT=... -DLICENSE=...
Unicode true
Target amd64-unicode
Name "Corvel"
OutFile "${OUT}"
RequestExecutionLevel admin
InstallDir "$LOCALAPPDATA\Corvel"
LicenseData "${LICENSE}"
InstType "Full Installation"
InstType "Minimal Installation"

Page license
Page components
Page instfiles

Section "Corvel"
    SectionIn 1 2
SectionEnd
