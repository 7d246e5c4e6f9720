// The one toaster: top-right, all toasts visible, each closable, 4 s by default.
import { Toaster } from 'sonner';
import { useTheme } from './theme/ThemeProvider';

export const TOAST_DURATION_MS = 4000;

const icon = (file: string) => <img src={file} alt="" width={20} height={20} />;

const ICONS = {
  success: icon('/Success_Icon.png'),
  error: icon('/Error_Icon.png'),
  warning: icon('/Warning_Icon.png'),
  info: icon('/Info_Icon.png'),
};

export function AppToaster() {
  const { resolvedTheme } = useTheme();
  return (
    <Toaster position="top-right" expand closeButton duration={TOAST_DURATION_MS} theme={resolvedTheme} icons={ICONS} />
  );
}
