// System commands of the native core used by the page.
import { invoke } from '../bridge';

export interface ProcessStats {
  app_cpu_pct: number;
  app_rss_mb: number;
  children_cpu_pct: number;
  children_rss_mb: number;
}

/** Opens a link in the system browser (http, https and mailto only). */
export const openExternalUrl = (url: string) => invoke<null>('open_external_url', { url });

/** The program's own load over about 300 ms. */
export const getProcessStats = () => invoke<ProcessStats>('get_process_stats');
