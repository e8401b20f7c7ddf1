# What a release publishes about the program, in this one file: a real release changes
# these lines and nothing else. The Debian package (maintainer, home page), its copyright
# file, the AppStream data (id, developer, home page and screenshots), the program's
# desktop file name (matching the menu entry `packaging/<app id>.desktop`), the Windows
# version resource and the Windows installer take them from here.
set(QUORVIX_APP_ID org.quorvix.Quorvix)
set(QUORVIX_DEVELOPERS "Quorvix developers")
set(QUORVIX_MAINTAINER_EMAIL maintainers@quorvix.org)
# Screenshots of the AppStream data are published under <home page>/screenshots/.
set(QUORVIX_HOMEPAGE https://quorvix.org)
