@echo off
rem The Start-menu entry of topo: a console in a folder of your own,
rem Documents\topo, with the sample dictionary and its topo.bat copied
rem there while it holds no TOPO.DIC. Nothing of it is in the installed
rem folder, and it stays, with what you wrote there, after an uninstall.
set "TOPOHOME=%USERPROFILE%\Documents\topo"
if not exist "%TOPOHOME%\" mkdir "%TOPOHOME%"
if not exist "%TOPOHOME%\TOPO.DIC" copy "%~dp0sample\TOPO.DIC" "%TOPOHOME%\TOPO.DIC" >nul
if not exist "%TOPOHOME%\topo.bat" copy "%~dp0sample\topo.bat" "%TOPOHOME%\topo.bat" >nul
cd /d "%TOPOHOME%"
echo Your topo folder is %TOPOHOME%
echo Type topo.exe to start topo here: topo alone runs the folder's topo.bat.
